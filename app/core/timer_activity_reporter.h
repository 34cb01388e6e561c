#pragma once

#include "app/base/task.h"

namespace kelvara {

// Tells the platform whether a timer period is running (true when one starts, false when it
// stops and when the timer goes away). The program's form passes it to the platform's
// activity hook (AppActivity in platform_hooks.h), which nothing on this desktop listens to.
class TimerActivityReporter {
 public:
  virtual ~TimerActivityReporter() = default;
  virtual Task<void> setTimerRunning(bool running) = 0;
};

// The program's form: the platform hook.
class PlatformTimerActivityReporter final : public TimerActivityReporter {
 public:
  Task<void> setTimerRunning(bool running) override;
};

}  // namespace kelvara
