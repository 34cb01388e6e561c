#pragma once

#include <string>
#include <string_view>

namespace kelvara {

// A link as it may appear in a log line: scheme, host and path kept, a query or fragment
// replaced by "<redacted>" ("kelvara://sync?<redacted>#<redacted>"), since they can carry
// tokens. Text that is not a URI is replaced as a whole.
std::string redactLink(std::string_view link);

// A secret (token, key) as it may appear in a log line: "<redacted>", or "" when empty.
std::string redactSecret(std::string_view secret);

}  // namespace kelvara
