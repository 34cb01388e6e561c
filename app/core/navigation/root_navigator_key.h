#pragma once

namespace kelvara {

class ScreenContext;

// Where links and flows find the root view's screen context: the root view mounts it when its
// shell exists and unmounts it when it goes. Nothing is mounted before the root view runs.
class ScreenContextKey {
 public:
  void mount(ScreenContext& context) { _context = &context; }
  // Only the context that is mounted can unmount itself; a newer one stays.
  void unmount(ScreenContext& context) {
    if (_context == &context) _context = nullptr;
  }
  ScreenContext* currentContext() const { return _context; }

 private:
  ScreenContext* _context = nullptr;
};

// The process-wide key of the root navigator.
ScreenContextKey& rootNavigatorKey();

}  // namespace kelvara
