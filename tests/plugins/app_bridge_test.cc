/*
 * Drives an AppBridgePlugin through a real GApplication by raising its command-line and open
 * signals. The tests check four things: command lines that arrive before anyone subscribes are
 * queued, a subscriber receives them in arrival order, they are queued again once the subscription
 * is dropped, and open requests are neither passed on nor left unhandled. SetUp builds a fresh
 * application for each test and TearDown releases it. Each test constructs the plugin on that
 * application before it emits anything.
 */
#include "plugins/app_bridge/app_bridge_plugin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvara::plugins {
namespace {

using engine::CommandLine;

class AppBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HANDLES_OPEN and HANDLES_COMMAND_LINE let the application take both signals, and NON_UNIQUE
    // makes each test's application its own instance instead of handing its arguments to another
    // one.
    const auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_HANDLES_COMMAND_LINE |
                                                      G_APPLICATION_NON_UNIQUE);
    _app = g_application_new("com.kelvara.BridgeTest", flags);
  }
  void TearDown() override { g_object_unref(_app); }

  // A command-line event as GLib emits it for a launch.
  int emit(const std::vector<const char*>& argv) {
    // With a length of -1, g_variant_new_bytestring_array reads up to a null entry, so the list
    // needs a terminator the callers don't pass.
    std::vector<const char*> terminated(argv);
    terminated.push_back(nullptr);
    GApplicationCommandLine* commandLine = G_APPLICATION_COMMAND_LINE(
        g_object_new(G_TYPE_APPLICATION_COMMAND_LINE, "arguments",
                     g_variant_new_bytestring_array(terminated.data(), -1), nullptr));
    // If nothing handles the signal, status stays at -1, so the 0 the tests expect can only come
    // from a handler setting it.
    int status = -1;
    g_signal_emit_by_name(_app, "command-line", commandLine, &status);
    g_object_unref(commandLine);
    return status;
  }

  GApplication* _app = nullptr;
};

TEST_F(AppBridgeTest, CommandLinesWaitForTheSubscriberAndArriveInOrder) {
  AppBridgePlugin bridge(_app);
  // The first launch's command line comes through GLib's own run, before anyone listens.
  char* first[] = {const_cast<char*>("kelvara"), const_cast<char*>("kelvara://edit-task?id=1"), nullptr};
  // g_application_run emits command-line for this argv itself, so the plugin sees the launch's
  // arguments with no subscriber yet.
  EXPECT_EQ(g_application_run(_app, 2, first), 0);
  EXPECT_EQ(emit({"kelvara"}), 0);
  // Both the run's command line and the emitted one are held: 2.
  EXPECT_EQ(bridge.pendingCount(), 2u);

  std::vector<CommandLine> received;
  // Subscribing hands over the queued command lines at once, oldest first, and empties the queue.
  engine::Connection subscription = bridge.subscribe([&](const CommandLine& c) { received.push_back(c); });
  EXPECT_EQ(received, (std::vector<CommandLine>{{"kelvara", "kelvara://edit-task?id=1"}, {"kelvara"}}));
  EXPECT_EQ(bridge.pendingCount(), 0u);

  EXPECT_EQ(emit({"/usr/bin/kelvara", "kelvara://open?tab=timer", "extra"}), 0);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[2], (CommandLine{"/usr/bin/kelvara", "kelvara://open?tab=timer", "extra"}));
}

TEST_F(AppBridgeTest, WithNobodyListeningCommandLinesAreKeptAgain) {
  AppBridgePlugin bridge(_app);
  std::vector<CommandLine> first;
  std::optional<engine::Connection> subscription(
      bridge.subscribe([&](const CommandLine& c) { first.push_back(c); }));
  // Resetting the optional destroys the Connection, which ends the subscription before the next
  // emit.
  subscription.reset();
  emit({"kelvara", "kelvara://new-task"});
  EXPECT_TRUE(first.empty());

  std::vector<CommandLine> second;
  engine::Connection again = bridge.subscribe([&](const CommandLine& c) { second.push_back(c); });
  // The second subscriber receives the command line that came while nobody listened, so nothing
  // was lost to the dead subscription.
  EXPECT_EQ(second, (std::vector<CommandLine>{{"kelvara", "kelvara://new-task"}}));
}

TEST_F(AppBridgeTest, OpenRequestsAreAnsweredAndIgnored) {
  // g_application_open requires a registered application.
  ASSERT_TRUE(g_application_register(_app, nullptr, nullptr));
  // Static because a captureless lambda is needed to convert to GLog's C function pointer, so the
  // counter can't be captured.
  static int warnings = 0;
  const guint handler = g_log_set_handler(
      "GLib-GIO", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) { ++warnings; }, nullptr);
  GFile* file = g_file_new_for_path("/tmp/some-file.txt");
  GFile* files[] = {file};

  warnings = 0;
  g_application_open(_app, files, 1, "");
  EXPECT_EQ(warnings, 1);  // without a handler GLib complains

  warnings = 0;
  {
    // The inner scope ends the plugin's life before warnings is checked at the closing brace.
    AppBridgePlugin bridge(_app);
    std::vector<CommandLine> received;
    engine::Connection subscription = bridge.subscribe([&](const CommandLine& c) { received.push_back(c); });
    g_application_open(_app, files, 1, "");
    // An open request is not turned into a command line for subscribers.
    EXPECT_TRUE(received.empty());
  }
  EXPECT_EQ(warnings, 0);
  g_object_unref(file);
  g_log_remove_handler("GLib-GIO", handler);
}

}  // namespace
}  // namespace kelvara::plugins
