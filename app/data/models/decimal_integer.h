#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvara {

// The value of a decimal integer text: an optional "+" or "-" and one or more ASCII digits,
// nothing else (no spaces). Absent for any other text and for values beyond 64 bits.
std::optional<int64_t> parseDecimalInteger(std::string_view text);

}  // namespace kelvara
