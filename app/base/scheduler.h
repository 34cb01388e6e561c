#pragma once

#include <functional>
#include <memory>

#include "app/base/time.h"

namespace kelvara {

// Implemented by each scheduler for the timers it arms.
class TimerControl {
 public:
  virtual ~TimerControl() = default;
  virtual void cancel() = 0;
  virtual bool active() const = 0;
};

// Owns one armed timer: destroying or cancelling it stops the timer. Cancelling is safe
// from inside the timer's own callback and may be repeated.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<TimerControl> control) : _control(std::move(control)) {}
  TimerHandle(TimerHandle&&) noexcept = default;
  TimerHandle& operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
      cancel();
      _control = std::move(other._control);
    }
    return *this;
  }
  TimerHandle(const TimerHandle&) = delete;
  TimerHandle& operator=(const TimerHandle&) = delete;
  ~TimerHandle() { cancel(); }

  void cancel() {
    if (auto control = std::move(_control)) control->cancel();
  }
  bool active() const { return _control && _control->active(); }

 private:
  std::shared_ptr<TimerControl> _control;
};

enum class PostPriority {
  high,    // ahead of other queued work
  normal,  // after what is already queued
  idle,    // after the toolkit's pending layout and drawing too (a widget's follow-up)
};

// Main-loop timers and posts. All callbacks run on the UI thread.
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // Runs `fn` once after `delay` of wall-clock time.
  virtual TimerHandle after(Micros delay, std::function<void()> fn) = 0;
  // Runs `fn` once when the wall clock reaches `due` (at once if it has passed).
  virtual TimerHandle at(Instant due, std::function<void()> fn) = 0;
  // Runs `fn` every `period` until the handle is cancelled.
  virtual TimerHandle every(Micros period, std::function<void()> fn) = 0;
  // Queues `fn` on the main loop; it runs after the current callback returns.
  virtual void post(std::function<void()> fn, PostPriority priority = PostPriority::normal) = 0;
};

}  // namespace kelvara
