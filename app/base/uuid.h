#pragma once

#include <string>
#include <string_view>

namespace kelvara {

// The RFC 4122 URL namespace, base of the name-based ids of series occurrences.
inline constexpr std::string_view kUuidNamespaceUrl = "6ba7b811-9dad-11d1-80b4-00c04fd430c8";

// A random (version 4) UUID in lower-case canonical form.
std::string uuidV4();

// A name-based (version 5, SHA-1) UUID of `name` in the namespace given in canonical form.
// Raises std::invalid_argument when the namespace is not a UUID.
std::string uuidV5(std::string_view namespaceUuid, std::string_view name);

}  // namespace kelvara
