#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kelvara {

// The texts of the top-level elements of a JSON array, found by its brackets and strings alone
// (far cheaper than parsing it), so a reader can look at a few elements of a long reply before
// the whole is parsed. None when `text` is not an array by that structure: no opening bracket,
// an unterminated string or array, an empty element, or text after the closing bracket. The
// elements themselves are not checked: a full parse still has to accept them.
std::optional<std::vector<std::string_view>> jsonArrayElements(std::string_view text);

}  // namespace kelvara
