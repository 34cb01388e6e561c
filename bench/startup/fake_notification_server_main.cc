// The test suite's desktop notification server as a program of its own, so that the
// whole-process benchmarks run the program's notification set-up against a server on their
// private bus. With --tray-watcher it also plays the desktop's tray (the test suite's
// status-notifier watcher, with a tray host registered), so that closing the window hides it.
// Prints "ready" once it owns the names; runs until SIGTERM or SIGINT.
#include <glib-unix.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "tests/support/notify_fake_server.h"
#include "tests/support/sni_fake_watcher.h"

int main(int argc, char** argv) {
  try {
    kelvara::testing::FakeNotificationServer server;
    std::optional<kelvara::testing::FakeStatusNotifierWatcher> watcher;
    if (argc > 1 && std::strcmp(argv[1], "--tray-watcher") == 0) watcher.emplace();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto quit = [](gpointer data) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(data));
      return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGTERM, quit, loop);
    g_unix_signal_add(SIGINT, quit, loop);
    std::printf("ready\n");
    std::fflush(stdout);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fake notification server: %s\n", error.what());
    return 1;
  }
  return 0;
}
