#pragma once

#include <functional>

namespace kelvara {

class FocusLock;

// What flows started by the main shell need of it (the attribution sheet, the break-end
// dialog). The main shell implements it.
class ShellHooks {
 public:
  virtual ~ShellHooks() = default;
  // False once the shell has gone.
  virtual bool mounted() const = 0;
  virtual void switchToTab(int index) = 0;
  // Runs `callback` after the next frame (from the main loop while hidden); dropped when the
  // shell goes first.
  virtual void afterNextFrame(std::function<void()> callback) = 0;
  // Brings the window to the front without waiting.
  virtual void raiseForPopup() = 0;
  virtual FocusLock& focusLock() = 0;
};

}  // namespace kelvara
