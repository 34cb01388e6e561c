#pragma once

#include "app/base/task.h"

namespace kelvara {

// Tells the platform whether a timer period is running (true when one starts, false when it
// stops and when the timer goes away). Nothing on this desktop listens: the stub below is
// the program's form.
class AppActivity {
 public:
  virtual ~AppActivity() = default;
  virtual Task<void> setTimerRunning(bool running) = 0;
};

class NoopAppActivity final : public AppActivity {
 public:
  Task<void> setTimerRunning(bool) override { return readyTask(); }
};

}  // namespace kelvara
