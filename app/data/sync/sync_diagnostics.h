#pragma once

#include <string>

namespace kelvara {

// `prefix` + `error` + a newline + the stack where the failure was caught (C++ exceptions carry
// no stack of their own).
std::string diagnosticWithTrace(const std::string& prefix, const std::string& error);

// 8-4-4-4-12 hexadecimal digits: an id the backend's uuid columns accept.
bool looksLikeUuid(const std::string& id);

}  // namespace kelvara
