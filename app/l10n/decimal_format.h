#pragma once

#include <string>

namespace kelvara {

// `value` with exactly `digits` decimals and a "." whatever the process locale, rounded half
// away from zero on the exact binary value (0.25 gives "0.3", 86.5 at 0 digits "87").
// Non-finite values give "0".
std::string formatDecimal(double value, int digits);

}  // namespace kelvara
