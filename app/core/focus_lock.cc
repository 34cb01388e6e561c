/*
 * Keeps a window pinned and in front while a caller-set flag is on. engage sets always-on-top and
 * then awaits the raise, release only clears always-on-top, and each blur while locked starts a
 * detached raise.
 */
#include "app/core/focus_lock.h"

#include "app/base/log.h"
#include "engine/plugin_interfaces.h"

namespace kelvara {
namespace {

void setAlwaysOnTop(const std::weak_ptr<engine::WindowManager>& windows, bool onTop) {
  try {
    // An expired window manager makes this a no-op.
    if (auto manager = windows.lock()) manager->setAlwaysOnTop(onTop);
  } catch (...) {
    // the lock still holds through the raise on blur
  }
}

}  // namespace

FocusLock::FocusLock(std::weak_ptr<engine::WindowManager> windows, BringToFront bringToFront)
    : _windows(std::move(windows)), _bringToFront(std::move(bringToFront)) {}

Task<void> FocusLock::engage() {
  setAlwaysOnTop(_windows, true);
  try {
    co_await _bringToFront();
  } catch (...) {
    debugLog("Window raise failed: " + describeCurrentException());
  }
}

Task<void> FocusLock::release() {
  setAlwaysOnTop(_windows, false);
  return readyTask();
}

void FocusLock::onBlur() {
  if (_locked) detach(_bringToFront(), "Window raise");
}

}  // namespace kelvara
