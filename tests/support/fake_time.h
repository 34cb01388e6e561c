#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/base/scheduler.h"
#include "app/base/time.h"

namespace kelvara::testing {

// A clock and scheduler that tests drive by hand. advance() runs due callbacks in due order
// (ties in the order they were armed), moving "now" to each one's due time first and running
// the main loop's queued work after each; jump() moves the wall clock and fires nothing.
// Posted work goes to the real GLib main context, so awaited tasks and posts interleave as
// in the program.
class FakeTime final : public Clock, public Scheduler {
 public:
  explicit FakeTime(Instant start);

  Instant now() const override { return _now; }

  TimerHandle after(Micros delay, std::function<void()> fn) override;
  TimerHandle at(Instant due, std::function<void()> fn) override;
  TimerHandle every(Micros period, std::function<void()> fn) override;
  void post(std::function<void()> fn, PostPriority priority) override;

  void advance(Micros delta);
  void jump(Micros delta) { _now += delta; }
  void setNow(Instant now) { _now = now; }
  // Number of timers armed and not yet fired or cancelled.
  size_t pendingTimers() const;

 private:
  struct Entry;
  class Control;
  Entry* nextDue(Instant limit);

  Instant _now;
  uint64_t _nextSeq = 0;
  std::vector<std::shared_ptr<Entry>> _entries;
};

// Local instant of a wall-clock time in the process's TZ (tm fields, month 1-12).
Instant localInstant(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// UTC instant of a wall-clock time.
Instant utcInstant(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace kelvara::testing
