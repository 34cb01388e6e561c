#include "app/core/notifications/window_activator.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/base/run_loop.h"
#include "tests/support/fake_time.h"
#include "tests/support/notify_fake_server.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::FakeTime;
using testing::spinUntil;
using testing::utcInstant;

class WindowActivatorTest : public ::testing::Test {
 protected:
  WindowActivatorTest() {
    gchar* dir = g_dir_make_tmp("kelvara-activator-XXXXXX", nullptr);
    folder = dir;
    g_free(dir);
  }
  ~WindowActivatorTest() override {
    for (const auto& file : files) g_remove(file.c_str());
    g_rmdir(folder.c_str());
  }

  // An executable shell script standing in for the gdbus tool.
  std::string writeTool(const std::string& name, const std::string& body) {
    const std::string path = folder + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    g_chmod(path.c_str(), 0755);
    files.push_back(path);
    return path;
  }

  FakeTime time{utcInstant(2025, 3, 14, 9, 0, 0)};
  std::string folder;
  std::vector<std::string> files;
  int shows = 0;
};

TEST_F(WindowActivatorTest, ShowsTheWindowWhateverBecomesOfTheShellCall) {
  struct Case {
    std::string name;
    std::string program;
  };
  const Case cases[] = {
      {"missing tool", "/nonexistent/kelvara-test-gdbus"},
      {"no shell on the bus", "gdbus"},  // the test bus has no org.gnome.Shell
      {"failing tool", writeTool("failing", "exit 3")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowActivator activator(time, c.program);
    activator.setShowWindow([&] { ++shows; });
    shows = 0;
    EXPECT_NO_THROW(runUntilComplete(activator.bringToFront()));
    EXPECT_EQ(shows, 1);
  }
}

TEST_F(WindowActivatorTest, AFailingShowIsIgnored) {
  WindowActivator activator(time, "/nonexistent/kelvara-test-gdbus");
  activator.setShowWindow([] { throw std::runtime_error("no window"); });
  EXPECT_NO_THROW(runUntilComplete(activator.bringToFront()));
  WindowActivator withoutWindow(time, "/nonexistent/kelvara-test-gdbus");
  EXPECT_NO_THROW(runUntilComplete(withoutWindow.bringToFront()));
}

TEST_F(WindowActivatorTest, AsksTheShellToActivateTheWindowByItsClass) {
  const std::string out = folder + "/arguments";
  files.push_back(out);
  const std::string tool = writeTool("gdbus", "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'");
  WindowActivator activator(time, tool);
  runUntilComplete(activator.bringToFront());

  std::ifstream in(out);
  std::vector<std::string> arguments;
  for (std::string line; std::getline(in, line);) arguments.push_back(line);
  EXPECT_EQ(arguments, (std::vector<std::string>{
                           tool, "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                           "/org/gnome/Shell/Extensions/Kelvara/WindowActivation", "--method",
                           "org.gnome.Shell.Extensions.Kelvara.WindowActivation.activateByWmClass", "com.kelvara"}));
  EXPECT_EQ(arguments, activator.activationCommand());
}

TEST_F(WindowActivatorTest, AShellCallThatHangsIsEndedAtTheTimeLimit) {
  WindowActivator activator(time, writeTool("hanging", "exec sleep 600"), 5s);
  activator.setShowWindow([&] { ++shows; });
  bool finished = false;
  auto raise = [&]() -> Task<void> {
    co_await activator.bringToFront();
    finished = true;
  };
  detach(raise());
  time.advance(4900ms);
  EXPECT_FALSE(finished);
  EXPECT_EQ(shows, 0);
  time.advance(100ms);
  ASSERT_TRUE(spinUntil([&] { return finished; }));
  EXPECT_EQ(shows, 1);
}

}  // namespace
}  // namespace kelvara
