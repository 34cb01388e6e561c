#pragma once

namespace kelvara {

// A wall-clock time of day, hour 0-23 and minute 0-59.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  bool operator==(const TimeOfDay&) const = default;
};

}  // namespace kelvara
