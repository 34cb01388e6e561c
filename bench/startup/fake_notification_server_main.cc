// The test suite's desktop notification server as a program of its own, so that the start-up
// benchmarks run the program's notification set-up against a server on their private bus.
// Prints "ready" once it owns the name; runs until SIGTERM or SIGINT.
#include <glib-unix.h>

#include <cstdio>
#include <exception>

#include "tests/support/notify_fake_server.h"

int main() {
  try {
    kelvara::testing::FakeNotificationServer server;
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
