#pragma once

#include <chrono>
#include <cstdint>

namespace kelvara {

// Wall-clock instants with microsecond resolution: the timer's boundaries need sub-second
// precision in memory, the store keeps whole seconds.
using Micros = std::chrono::microseconds;
using Instant = std::chrono::sys_time<Micros>;

// Unix seconds of an instant, rounded down (what the database stores).
inline int64_t toUnixSeconds(Instant t) {
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}
inline Instant fromUnixSeconds(int64_t seconds) { return Instant(std::chrono::seconds(seconds)); }

// Where every piece of the program asks for "now". Tests inject FakeTime.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
};

class SystemClock final : public Clock {
 public:
  Instant now() const override {
    return std::chrono::time_point_cast<Micros>(std::chrono::system_clock::now());
  }
};

}  // namespace kelvara
