#pragma once
// What the whole-process probes need of X: whose a window is, and waiting for events.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace kelvara::bench {

using Clock = std::chrono::steady_clock;

// The _NET_WM_PID of a window, or -1.
inline long windowPid(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                         &type, &format, &items, &remaining, &data) == Success &&
      data && items == 1) {
    pid = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return pid;
}

// Waits for the next X event up to `until`; false when the time ran out.
inline bool nextEvent(Display* display, XEvent* event, Clock::time_point until) {
  while (!XPending(display)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
  XNextEvent(display, event);
  return true;
}

}  // namespace kelvara::bench
