#pragma once

#include <cstdint>
#include <string>

#include "app/base/time.h"

namespace kelvara {

// Instants are stored as whole Unix seconds with the fraction dropped (towards zero, as
// milliseconds divided by 1000 would be).
int64_t toStoredSeconds(Instant instant);
// The instant of stored seconds. Values beyond what an Instant holds (hundreds of
// millennia) are clamped to its range instead of overflowing.
Instant fromStoredSeconds(int64_t seconds);

// Local date-time text for diagnostics and test messages: "2025-03-05 09:30:00.000".
std::string formatLocalInstant(Instant instant);

}  // namespace kelvara
