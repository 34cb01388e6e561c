#pragma once

#include "app/base/scheduler.h"
#include "app/base/time.h"

namespace kelvara {

// Scheduler on the default GLib main context. Wall-clock one-shots (`at`, and `after` beyond
// `maxChunk`) are armed in chunks of at most `maxChunk` and re-checked against the wall
// clock: GLib timeouts run on the monotonic clock, which stops during suspend, and their
// millisecond interval overflows past 49 days. Shorter `after` delays count elapsed time, so
// a change of the wall clock neither stretches nor cuts a debounce.
class GLibScheduler final : public Scheduler {
 public:
  explicit GLibScheduler(const Clock& clock, Micros maxChunk = std::chrono::seconds(60));

  TimerHandle after(Micros delay, std::function<void()> fn) override;
  TimerHandle at(Instant due, std::function<void()> fn) override;
  TimerHandle every(Micros period, std::function<void()> fn) override;
  void post(std::function<void()> fn, PostPriority priority) override;

 private:
  const Clock& _clock;
  Micros _maxChunk;
};

// Queues `fn` on the default GLib main context; shared by every scheduler that posts
// real main-loop work. A failure of `fn` is logged under `context`.
void postToMainLoop(std::function<void()> fn, PostPriority priority,
                    const char* context = "posted work");

}  // namespace kelvara
