/*
 * Tests that bringing the window to the front asks GNOME Shell, through a gdbus call, to activate
 * the window by its WM class, and runs the show-window callback exactly once however that call
 * ends. The fixture owns a temporary folder, the shell scripts written into it and a FakeTime
 * clock that each WindowActivator is built over. FakeActivationExtension starts a private test
 * bus, exports the activation method there and claims the Shell's name, so the real gdbus tool can
 * reach it. The last test advances the fake clock to show that a hanging call is ended at the
 * activator's time limit.
 */
#include "app/core/notifications/window_activator.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/base/run_loop.h"
#include "tests/support/fake_time.h"
#include "tests/support/notify_fake_server.h"
#include "tests/support/session_bus_connection.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::FakeTime;
using testing::spinUntil;
using testing::utcInstant;

class WindowActivatorTest : public ::testing::Test {
 protected:
  WindowActivatorTest() {
    // The trailing XXXXXX is replaced to make a fresh directory; the returned path is owned by the
    // caller, hence the copy into folder before g_free.
    gchar* dir = g_dir_make_tmp("kelvara-activator-XXXXXX", nullptr);
    folder = dir;
    g_free(dir);
  }
  ~WindowActivatorTest() override {
    // Every file put in the folder must be listed in files, because g_rmdir only removes an empty
    // directory.
    for (const auto& file : files) g_remove(file.c_str());
    g_rmdir(folder.c_str());
  }

  // An executable shell script standing in for the gdbus tool.
  std::string writeTool(const std::string& name, const std::string& body) {
    const std::string path = folder + "/" + name;
    // The temporary stream is flushed and closed at the end of this statement, so the script is
    // complete before it is made executable.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // Mode 0755 lets the script be run directly through its shebang line.
    g_chmod(path.c_str(), 0755);
    files.push_back(path);
    return path;
  }

  // Activators read this clock, so advance() decides when a time limit is reached; no real time
  // passes.
  FakeTime time{utcInstant(2025, 3, 14, 9, 0, 0)};
  std::string folder;
  std::vector<std::string> files;
  // Counts show-window callbacks; it is shared across loop cases, so the loop resets it.
  int shows = 0;
};

TEST_F(WindowActivatorTest, ShowsTheWindowWhateverBecomesOfTheShellCall) {
  struct Case {
    std::string name;
    std::string program;
  };
  // Three ways the shell call can go wrong: the program path does not exist, the real gdbus finds
  // no owner of the Shell's name on the test bus, and the script exits with status 3.
  const Case cases[] = {
      {"missing tool", "/nonexistent/kelvara-test-gdbus"},
      {"no shell on the bus", "gdbus"},  // the test bus has no org.gnome.Shell
      {"failing tool", writeTool("failing", "exit 3")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh activator per case, so nothing carries over from the previous one.
    WindowActivator activator(time, c.program);
    activator.setShowWindow([&] { ++shows; });
    shows = 0;
    // runUntilComplete drives the task to its end; a failed shell call must neither throw nor skip
    // the show.
    EXPECT_NO_THROW(runUntilComplete(activator.bringToFront()));
    EXPECT_EQ(shows, 1);
  }
}

TEST_F(WindowActivatorTest, AFailingShowIsIgnored) {
  WindowActivator activator(time, "/nonexistent/kelvara-test-gdbus");
  // A callback that throws must not escape bringToFront; the second activator has no callback set
  // at all, which must also complete quietly.
  activator.setShowWindow([] { throw std::runtime_error("no window"); });
  EXPECT_NO_THROW(runUntilComplete(activator.bringToFront()));
  WindowActivator withoutWindow(time, "/nonexistent/kelvara-test-gdbus");
  EXPECT_NO_THROW(runUntilComplete(withoutWindow.bringToFront()));
}

TEST_F(WindowActivatorTest, AsksTheShellToActivateTheWindowByItsClass) {
  // Registered so the fixture's destructor removes it before removing the folder.
  const std::string out = folder + "/arguments";
  files.push_back(out);
  // The script writes $0, its own path as invoked, and then each argument, one per line, so the
  // file holds the whole command line in order.
  const std::string tool = writeTool("gdbus", "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'");
  WindowActivator activator(time, tool);
  runUntilComplete(activator.bringToFront());

  std::ifstream in(out);
  std::vector<std::string> arguments;
  for (std::string line; std::getline(in, line);) arguments.push_back(line);
  // The program, a gdbus call on the session bus to the Shell's name, the extension's object path,
  // its activateByWmClass method, and the WM class as the only argument.
  EXPECT_EQ(arguments, (std::vector<std::string>{
                           tool, "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                           "/de/lucaswerkmeister/ActivateWindowByTitle", "--method",
                           "de.lucaswerkmeister.ActivateWindowByTitle.activateByWmClass", "com.kelvara"}));
  // activationCommand() must report exactly what was run, program path included.
  EXPECT_EQ(arguments, activator.activationCommand());
}

// The window-activation extension as GNOME Shell carries it: owns "org.gnome.Shell" on a bus of
// its own and records the WM classes it is asked to activate.
class FakeActivationExtension {
 public:
  // g_test_dbus_up starts a private bus daemon and points DBUS_SESSION_BUS_ADDRESS at it, which
  // the test below relies on.
  FakeActivationExtension() {
    g_test_dbus_up(_bus);
    _connection = testing::connectToSessionBus(g_test_dbus_get_bus_address(_bus));
    GError* error = nullptr;
    // One method: it takes the WM class as a string and answers with a boolean.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(R"xml(
      <node><interface name="de.lucaswerkmeister.ActivateWindowByTitle">
        <method name="activateByWmClass">
          <arg name="name" type="s" direction="in"/><arg name="found" type="b" direction="out"/>
        </method>
      </interface></node>)xml", &error);
    if (!node) throw testing::busFailure("Bad introspection data", error);
    // Static so it outlives the registration; onCall handles method calls, and there are no
    // property handlers.
    static const GDBusInterfaceVTable vtable = {&FakeActivationExtension::onCall, nullptr, nullptr, {}};
    // this is the user data handed to onCall, so the object must stay registered no longer than
    // this instance lives; the destructor unregisters first.
    _object = g_dbus_connection_register_object(_connection, "/de/lucaswerkmeister/ActivateWindowByTitle",
                                                node->interfaces[0], &vtable, this, nullptr, &error);
    // Registration keeps its own reference to the interface info, so the parsed node can be
    // dropped here.
    g_dbus_node_info_unref(node);
    if (!_object) throw testing::busFailure("Cannot export the extension", error);
    // Claims the Shell's well-known name on this bus so that gdbus --dest finds this connection;
    // the reply code is discarded and only a call error throws.
    GVariant* reply = g_dbus_connection_call_sync(
        _connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.gnome.Shell", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        &error);
    if (!reply) throw testing::busFailure("Cannot own org.gnome.Shell", error);
    g_variant_unref(reply);
  }
  // Torn down in reverse order of setup: the object, then the connection, then the bus daemon.
  ~FakeActivationExtension() {
    g_dbus_connection_unregister_object(_connection, _object);
    g_dbus_connection_close_sync(_connection, nullptr, nullptr);
    g_object_unref(_connection);
    // The process's own session bus stays in use by the other tests: stop only this one.
    g_test_dbus_stop(_bus);
    g_object_unref(_bus);
  }
  std::string address() const { return g_test_dbus_get_bus_address(_bus); }
  // WM classes received, in call order.
  std::vector<std::string> activated;

 private:
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer self) {
    const gchar* wmClass = nullptr;
    // "(&s)" borrows the string from parameters; push_back copies it into a std::string before
    // parameters is released.
    g_variant_get(parameters, "(&s)", &wmClass);
    static_cast<FakeActivationExtension*>(self)->activated.push_back(wmClass);
    // Always answers true, so the caller always sees the window as found.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", TRUE));
  }

  // Created here and started in the constructor body.
  GTestDBus* _bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  GDBusConnection* _connection = nullptr;
  // Registration id; 0 until the object is exported.
  unsigned _object = 0;
};

// The real gdbus tool reaches the extension by its published names, and the window is shown too.
TEST_F(WindowActivatorTest, TheExtensionOnTheShellsBusIsAskedForTheWindowsClass) {
  // The extension's bus replaces this variable; it is saved here and restored once the extension's
  // scope has ended, or unset if it was unset before.
  const char* before = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string previous = before ? before : "";
  {
    FakeActivationExtension extension;  // points DBUS_SESSION_BUS_ADDRESS at its bus
    // The real gdbus, found through PATH, reads the bus address from the environment and so
    // reaches the fake extension.
    WindowActivator activator(time, "gdbus");
    activator.setShowWindow([&] { ++shows; });
    runUntilComplete(activator.bringToFront());
    EXPECT_EQ(extension.activated, std::vector<std::string>{"com.kelvara"});
    EXPECT_EQ(shows, 1);
  }
  if (before) g_setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), TRUE);
  else g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(WindowActivatorTest, AShellCallThatHangsIsEndedAtTheTimeLimit) {
  // The third argument is the time limit; the script sleeps far longer than that.
  WindowActivator activator(time, writeTool("hanging", "exec sleep 600"), 5s);
  activator.setShowWindow([&] { ++shows; });
  bool finished = false;
  // A coroutine lets the test watch for completion without blocking on the call.
  auto raise = [&]() -> Task<void> {
    co_await activator.bringToFront();
    finished = true;
  };
  detach(raise());
  // At 4.9 s of fake time the limit is not yet reached: the call is still running and the window
  // is not yet shown, since showing comes after the shell call.
  time.advance(4900ms);
  EXPECT_FALSE(finished);
  EXPECT_EQ(shows, 0);
  // The last 100 ms reach exactly 5 s; spinUntil then spins the loop until the ended call lets the
  // coroutine resume.
  time.advance(100ms);
  ASSERT_TRUE(spinUntil([&] { return finished; }));
  EXPECT_EQ(shows, 1);
}

}  // namespace
}  // namespace kelvara
