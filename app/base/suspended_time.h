#pragma once

#include "app/base/time.h"

namespace kelvara {

// How long the machine has been suspended since it booted: the boot-time clock runs on through a
// suspend, the monotonic one does not. It grows only across a sleep.
Micros suspendedTimeSinceBoot();

}  // namespace kelvara
