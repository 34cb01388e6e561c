#pragma once

#include <functional>
#include <memory>

#include "app/base/task.h"

namespace kelvara {

namespace engine {
class WindowManager;
}

// Keeps the window on top and in front while a period-end prompt waits for an answer (the
// break-end dialog, the attribution sheet). One per window. Callers set the flag before
// engaging and clear it before releasing; while it is set, every loss of focus brings the
// window back. Nothing here raises.
class FocusLock {
 public:
  using BringToFront = std::function<Task<void>()>;

  FocusLock(std::weak_ptr<engine::WindowManager> windows, BringToFront bringToFront);

  bool locked() const { return _locked; }
  void setLocked(bool locked) { _locked = locked; }

  // Always on top, then brought to the front.
  Task<void> engage();
  // No longer on top.
  Task<void> release();
  // The window lost focus.
  void onBlur();

 private:
  std::weak_ptr<engine::WindowManager> _windows;
  BringToFront _bringToFront;
  bool _locked = false;
};

}  // namespace kelvara
