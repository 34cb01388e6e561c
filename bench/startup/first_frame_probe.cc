// Starts a program and reports, on one line, the milliseconds from exec to the first
// drawing into its window after the window maps (X DAMAGE), and its resident memory after
// it has idled for the given seconds:  first_frame_ms=12.3 rss_kb=45678
// Usage: kelvara_startup_probe <idle-seconds> <program> [arguments...]
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "bench/startup/x_probe.h"

extern char** environ;

namespace {

using kelvara::bench::Clock;
using kelvara::bench::nextEvent;
using kelvara::bench::windowPid;

long residentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <idle-seconds> <program> [arguments...]\n", argv[0]);
    return 2;
  }
  const double idleSeconds = std::atof(argv[1]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  int damageEvent = 0;
  int damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "the X server has no DAMAGE extension\n");
    return 2;
  }
  int major = 0;
  int minor = 0;
  XDamageQueryVersion(display, &major, &minor);  // the server wants the version asked first
  // Windows come and go under us (and input-only ones cannot be watched): ignore those errors.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::perror("posix_spawn");
    return 2;
  }

  // Every new toplevel gets a damage watch as soon as it exists, before anything draws.
  std::set<Window> mapped;
  double firstFrameMs = -1;
  const Clock::time_point deadline = start + std::chrono::seconds(60);
  XEvent event;
  while (firstFrameMs < 0 && nextEvent(display, &event, deadline)) {
    if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
      XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
    } else if (event.type == MapNotify && event.xmap.event == root) {
      if (windowPid(display, event.xmap.window) == pid) mapped.insert(event.xmap.window);
    } else if (event.type == damageEvent + XDamageNotify) {
      auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
      if (mapped.count(damage->drawable)) {
        firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
      XDamageSubtract(display, damage->damage, None, None);
    }
  }

  long rss = -1;
  if (firstFrameMs >= 0) {
    const auto idleUntil = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(idleSeconds));
    while (nextEvent(display, &event, idleUntil)) {
      if (event.type == damageEvent + XDamageNotify) {
        XDamageSubtract(display, reinterpret_cast<XDamageNotifyEvent*>(&event)->damage, None, None);
      }
    }
    rss = residentKilobytes(pid);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(display);
  if (firstFrameMs < 0) {
    std::fprintf(stderr, "%s showed no window\n", argv[2]);
    return 1;
  }
  std::printf("first_frame_ms=%.1f rss_kb=%ld\n", firstFrameMs, rss);
  return 0;
}
