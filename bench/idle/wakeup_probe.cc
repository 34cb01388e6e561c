// Starts a program with the poll counter preloaded, waits for its window, hides it (or leaves
// it shown) and reports the main loop's wakeups a minute over the given seconds:
//   wakeups_per_minute=12.0
// The window is hidden by a close request (a window manager's close button) or by unmapping
// it (as when it is minimised); a program that quits on close must be hidden by unmapping.
// Before a close request the probe waits for the program's tray item (tray_item_watch.h):
// closing hides the window only then. "visible" measures with the window left on screen.
// Each wait for the program is for the thing itself (window mapped, tray item up, window
// unmapped), with a time limit. The settling times before the count are the measurement's
// own, not waits for the program; a smoke run (KELVARA_BENCH_SMOKE=1), whose figures mean
// nothing, skips them.
// Usage: kelvara_wakeup_probe <poll-counter-shim.so> <close|unmap|visible> <seconds> <program> [arguments...]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_scale.h"
#include "bench/idle/tray_item_watch.h"
#include "bench/startup/x_probe.h"

extern char** environ;

namespace {

using kelvara::bench::Clock;
using kelvara::bench::nextEvent;
using kelvara::bench::windowPid;

// Start-up's work after the first frame (deferred loads, the desktop's colour scheme), and
// then the program's response to being hidden, pass before the count starts.
const double kSettleShownSeconds = kelvara::benchdata::smokeRun() ? 0 : 3;
const double kSettleHiddenSeconds = kelvara::benchdata::smokeRun() ? 0 : 2;

void requestClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

// Runs the X events (nothing to do with them) for `seconds`.
void idle(Display* display, double seconds) {
  const auto until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  XEvent event;
  while (nextEvent(display, &event, until)) {
  }
}

// The first window the process `pid` maps, or None when none comes before `deadline`.
Window windowMappedBy(Display* display, pid_t pid, Clock::time_point deadline) {
  const Window root = DefaultRootWindow(display);
  XEvent event;
  while (nextEvent(display, &event, deadline)) {
    if (event.type == MapNotify && event.xmap.event == root && windowPid(display, event.xmap.window) == pid)
      return event.xmap.window;
  }
  return None;
}

bool unmapped(Display* display, Window window, Clock::time_point deadline) {
  XEvent event;
  while (nextEvent(display, &event, deadline)) {
    if (event.type == UnmapNotify && event.xunmap.window == window) return true;
  }
  return false;
}

// Waits for the window of process `pid`, hides it as `mode` says (for a close, once the tray
// item is up: `tray`) and counts its wakeups over `seconds` into `perMinute`. Empty when it
// did; else why there is no figure.
std::string measure(Display* display, pid_t pid, const std::string& mode, kelvara::bench::TrayItemWatch* tray,
                    volatile uint64_t* counter, double seconds, double* perMinute) {
  const Window window = windowMappedBy(display, pid, Clock::now() + std::chrono::seconds(60));
  if (window == None) return "it showed no window";
  if (tray) {
    const std::string missing = tray->waitUntilHosted(pid, Clock::now() + std::chrono::seconds(20));
    if (!missing.empty()) return missing;
  }
  idle(display, kSettleShownSeconds);
  if (mode == "close") {
    requestClose(display, window);
  } else if (mode == "unmap") {
    XUnmapWindow(display, window);
    XFlush(display);
  }
  if (mode != "visible" && !unmapped(display, window, Clock::now() + std::chrono::seconds(20)))
    return "it did not hide its window";
  idle(display, kSettleHiddenSeconds);
  const uint64_t before = *counter;
  idle(display, seconds);
  const uint64_t after = *counter;
  // A program that ended meanwhile (a close that quit it) has not been idle: no figure.
  if (waitpid(pid, nullptr, WNOHANG) != 0) return "it ended instead of idling";
  *perMinute = static_cast<double>(after - before) * 60.0 / seconds;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <shim.so> <close|unmap|visible> <seconds> <program> [arguments...]\n", argv[0]);
    return 2;
  }
  const std::string shim = argv[1];
  const std::string mode = argv[2];
  const double seconds = std::atof(argv[3]);
  if (mode != "close" && mode != "unmap" && mode != "visible") {
    std::fprintf(stderr, "%s: unknown mode %s\n", argv[0], argv[2]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display || seconds <= 0) {
    std::fprintf(stderr, "no X display, or no seconds to measure\n");
    return 2;
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  char counterPath[] = "/tmp/kelvara-wakeups-XXXXXX";
  const int fd = mkstemp(counterPath);
  if (fd < 0 || ftruncate(fd, sizeof(uint64_t)) != 0) {
    std::perror("counter file");
    return 2;
  }
  auto* counter = static_cast<volatile uint64_t*>(
      mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  close(fd);

  std::vector<std::string> environment{"LD_PRELOAD=" + shim, std::string("KELVARA_WAKEUP_COUNTER=") + counterPath};
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Listening before the program starts, so that no word of its tray item is missed.
  std::optional<kelvara::bench::TrayItemWatch> tray;
  if (mode == "close") {
    try {
      tray.emplace();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 2;
    }
  }
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[4], nullptr, nullptr, argv + 4, envp.data()) != 0) {
    std::perror("posix_spawn");
    return 2;
  }

  double perMinute = 0;
  const std::string failure = measure(display, pid, mode, tray ? &*tray : nullptr, counter, seconds, &perMinute);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  unlink(counterPath);
  XCloseDisplay(display);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[4], failure.c_str());
    return 1;
  }
  std::printf("wakeups_per_minute=%.1f\n", perMinute);
  return 0;
}
