#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/runner/runner_harness.h"
#include "tests/support/sni_fake_watcher.h"

namespace kelvara::testing {
namespace {

class RunnerTest : public ::testing::Test {
 protected:
  TempDir _home;
};

TEST_F(RunnerTest, ASecondLaunchShowsTheHiddenWindowHandsOverItsLinkAndEnds) {
  PrivateBus bus;
  CommandLineMonitor monitor(bus.address());
  XView x;
  KelvaraProcess first(bus.address(), {}, _home);
  const auto window = x.waitForToplevelOf(first.pid());
  ASSERT_TRUE(window) << first.errorOutput();
  ASSERT_TRUE(waitFor([&] { return x.isViewable(*window); }));
  x.unmap(*window);
  ASSERT_TRUE(waitFor([&] { return !x.isViewable(*window); }));

  const std::string link = "kelvara://open?tab=timer";
  KelvaraProcess second(bus.address(), {link}, _home);
  ASSERT_TRUE(second.waitForExit());
  EXPECT_EQ(second.exitStatus(), 0) << second.errorOutput();
  EXPECT_TRUE(waitFor([&] { return x.isViewable(*window); }));

  const std::vector<std::string> handedOver{kelvaraPath(), link};
  EXPECT_TRUE(waitFor([&] {
    auto lines = monitor.commandLines();
    return std::find(lines.begin(), lines.end(), handedOver) != lines.end();
  }));
  // The second launch opened no window of its own (it has ended; one look is enough).
  EXPECT_EQ(x.waitForToplevelOf(second.pid(), std::chrono::milliseconds(0)), std::nullopt);
  EXPECT_FALSE(first.waitForExit(std::chrono::milliseconds(200)));  // the first one runs on
}

// With a tray host showing the item (closing without one ends the run: tray_spawn_test).
TEST_F(RunnerTest, ClosingTheWindowHidesItAndTheRunGoesOn) {
  PrivateBus bus;
  FakeStatusNotifierWatcher watcher(bus.address());
  XView x;
  KelvaraProcess run(bus.address(), {}, _home);
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
  ASSERT_TRUE(waitForTheTrayHost(watcher, bus.address())) << run.errorOutput();
  // Before the shell is in place a close would end the run, as it does for any window.
  ASSERT_TRUE(x.waitForFirstFrame(*window)) << run.errorOutput();
  x.requestClose(*window);
  ASSERT_TRUE(waitFor([&] { return !x.isViewable(*window); })) << run.errorOutput();
  EXPECT_FALSE(run.waitForExit(std::chrono::milliseconds(300)));

  KelvaraProcess second(bus.address(), {}, _home);
  ASSERT_TRUE(second.waitForExit());
  EXPECT_TRUE(waitFor([&] { return x.isViewable(*window); })) << run.errorOutput();
}

TEST_F(RunnerTest, WhenRegistrationFailsItWarnsAndExitsWithOne) {
  PrivateBus bus("<policy context=\"mandatory\"><deny own=\"com.kelvara\"/></policy>");
  KelvaraProcess run(bus.address(), {"kelvara://new-task"}, _home);
  ASSERT_TRUE(run.waitForExit());
  EXPECT_EQ(run.exitStatus(), 1);
  const std::string log = run.errorOutput();
  EXPECT_NE(log.find("Failed to register: "), std::string::npos) << log;
  EXPECT_NE(log.find("AccessDenied"), std::string::npos) << log;
}

TEST_F(RunnerTest, WithoutGnomeShellTheWindowKeepsThePlainTitleBar) {
  PrivateBus bus;
  XView x;
  KelvaraProcess run(bus.address(), {}, _home);
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
  ASSERT_TRUE(waitFor([&] { return x.isViewable(*window); }));
  EXPECT_EQ(x.wmName(*window), "Kelvara");
  EXPECT_EQ(x.motifDecorations(*window), std::nullopt);  // the window manager decorates it
  EXPECT_EQ(x.wmClass(*window), (std::pair<std::string, std::string>{"com.kelvara", "com.kelvara"}));
}

// A header bar (the window draws its own title bar and asks for no frame) only under GNOME
// Shell; any other window manager frames the window with the plain title.
TEST_F(RunnerTest, TheTitleBarFollowsTheWindowManagersName) {
  struct Case {
    const char* windowManager;
    bool headerBar;
  };
  for (const Case c : {Case{"GNOME Shell", true}, Case{"Openbox", false}, Case{"GNOME Shell 2", false}}) {
    NamedWindowManagerDisplay display(c.windowManager);
    PrivateBus bus;
    XView x(display.name());
    KelvaraProcess run(bus.address(), {}, _home, display.name());
    const auto window = x.waitForToplevelOf(run.pid());
    ASSERT_TRUE(window) << c.windowManager << ": " << run.errorOutput();
    // Read the properties once realising has finished, which mapping follows.
    ASSERT_TRUE(waitFor([&] { return x.isViewable(*window); })) << c.windowManager;
    EXPECT_EQ(x.motifDecorations(*window), c.headerBar ? std::optional<long>(0) : std::nullopt) << c.windowManager;
    EXPECT_EQ(x.wmClass(*window), (std::pair<std::string, std::string>{"com.kelvara", "com.kelvara"}));
  }
}

}  // namespace
}  // namespace kelvara::testing
