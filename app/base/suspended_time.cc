#include "app/base/suspended_time.h"

#include <time.h>

namespace kelvara {

namespace {

Micros clockMicros(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<Micros>(std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace

Micros suspendedTimeSinceBoot() {
  // Read close together; the difference moves by the microseconds between the two reads at most.
  const Micros monotonic = clockMicros(CLOCK_MONOTONIC);
  const Micros boot = clockMicros(CLOCK_BOOTTIME);
  return boot - monotonic;
}

}  // namespace kelvara
