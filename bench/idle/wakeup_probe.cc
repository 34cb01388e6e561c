// Starts a program with the poll counter preloaded, waits for its window, lets it settle,
// hides the window (or leaves it shown) and reports the main loop's wakeups a minute over
// the given seconds:  wakeups_per_minute=12.0
// The window is hidden by a close request (a window manager's close button) or by unmapping
// it (as when it is minimised); a program that quits on close must be hidden by unmapping.
// "visible" measures with the window left on screen.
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
#include <string>
#include <thread>
#include <vector>

#include "bench/startup/x_probe.h"

extern char** environ;

namespace {

using kelvara::bench::Clock;
using kelvara::bench::nextEvent;
using kelvara::bench::windowPid;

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <shim.so> <close|unmap|visible> <seconds> <program> [arguments...]\n", argv[0]);
    return 2;
  }
  const std::string shim = argv[1];
  const std::string mode = argv[2];
  const bool byClose = mode == "close";
  const bool staysVisible = mode == "visible";
  const double seconds = std::atof(argv[3]);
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
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[4], nullptr, nullptr, argv + 4, envp.data()) != 0) {
    std::perror("posix_spawn");
    return 2;
  }

  Window window = None;
  XEvent event;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (window == None && nextEvent(display, &event, deadline)) {
    if (event.type == MapNotify && event.xmap.event == root && windowPid(display, event.xmap.window) == pid)
      window = event.xmap.window;
  }
  double perMinute = -1;
  if (window != None) {
    idle(display, 3);  // start-up's work after the first frame
    if (byClose) {
      requestClose(display, window);
    } else if (!staysVisible) {
      XUnmapWindow(display, window);
      XFlush(display);
    }
    bool hidden = staysVisible;  // (or left shown: measured as it is)
    const auto hideDeadline = Clock::now() + std::chrono::seconds(20);
    while (!hidden && nextEvent(display, &event, hideDeadline))
      hidden = event.type == UnmapNotify && event.xunmap.window == window;
    if (hidden) {
      idle(display, 2);
      const uint64_t before = *counter;
      idle(display, seconds);
      const uint64_t after = *counter;
      // A program that ended meanwhile has not been idle: no figure.
      if (waitpid(pid, nullptr, WNOHANG) == 0) perMinute = static_cast<double>(after - before) * 60.0 / seconds;
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  unlink(counterPath);
  XCloseDisplay(display);
  if (perMinute < 0) {
    std::fprintf(stderr, "%s showed no window, did not hide it, or ended\n", argv[4]);
    return 1;
  }
  std::printf("wakeups_per_minute=%.1f\n", perMinute);
  return 0;
}
