#pragma once

#include <functional>

#include "app/base/task.h"

namespace kelvara {

// The tray picture that follows the timer: a step of a work period, a step of a break, idle,
// or the two-second completion flash. The timer engine calls it after every published state
// and at the end of every period, without waiting. Operations complete once the tray has the
// new picture.
class TrayIconService {
 public:
  virtual ~TrayIconService() = default;

  // Start-up calls it once the tray item is set up; until then every operation does nothing.
  virtual Task<void> init() { return readyTask(); }

  // Progress 0 to 1 of the running or paused work period.
  virtual Task<void> update(double progress) = 0;
  // Progress 0 to 1 of the running or paused break or long break.
  virtual Task<void> setBreak(double progress) = 0;
  virtual Task<void> setIdle() = 0;
  // Shows the completion picture of a work period (`isWork`) or a break for two seconds, then
  // runs `onDone` and completes. A later flash cancels this one and its `onDone`.
  virtual Task<void> flashCompletion(std::function<void()> onDone, bool isWork) = 0;
};

// The tray before it has started, or when it could not start: every operation completes at
// once and does nothing (a flash does not run its `onDone`).
class NoopTrayIconService final : public TrayIconService {
 public:
  Task<void> update(double) override { return readyTask(); }
  Task<void> setBreak(double) override { return readyTask(); }
  Task<void> setIdle() override { return readyTask(); }
  Task<void> flashCompletion(std::function<void()>, bool) override { return readyTask(); }
};

}  // namespace kelvara
