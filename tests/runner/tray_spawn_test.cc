#include <gtest/gtest.h>

#include <glib.h>

#include <array>
#include <map>
#include <optional>
#include <string>

#include "app/base/run_loop.h"
#include "app/data/local/app_database.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/local/sqlite_statement.h"
#include "app/data/repositories/settings_repository.h"
#include "tests/runner/runner_harness.h"
#include "tests/support/session_bus_connection.h"
#include "tests/support/sni_fake_watcher.h"
#include "tests/support/sni_host.h"

namespace kelvara::testing {
namespace {

// The string inside a (v) reply, or "" when the reply is an error or holds no string.
std::string stringOf(const HostReply& reply) {
  if (!reply.ok() || !g_variant_is_of_type(reply.value.get(), G_VARIANT_TYPE("(v)"))) return {};
  GVariant* inner = nullptr;
  g_variant_get(reply.value.get(), "(v)", &inner);
  std::string text = g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING) ? g_variant_get_string(inner, nullptr) : "";
  g_variant_unref(inner);
  return text;
}

// The menu's entries as a host reads them: label by id.
std::map<int, std::string> menuLabels(SniHost& host) {
  std::map<int, std::string> labels;
  const HostReply layout = host.menuCall("GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!layout.ok()) return labels;
  GVariant* root = g_variant_get_child_value(layout.value.get(), 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    g_variant_get_child(child, 0, "i", &id);
    GVariant* properties = g_variant_get_child_value(child, 1);
    const gchar* label = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &label)) labels[id] = label;
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  return labels;
}

// The id of the menu entry labelled `label`, or -1.
int entryId(SniHost& host, const std::string& label) {
  for (const auto& [id, text] : menuLabels(host))
    if (text == label) return id;
  return -1;
}

void click(SniHost& host, int id) {
  const HostReply reply = host.menuCall(
      "Event", g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  EXPECT_TRUE(reply.ok()) << reply.errorName << ": " << reply.errorMessage;
}

bool nameHasOwner(const std::string& busAddress, const std::string& name) {
  GDBusConnection* connection = connectToSessionBus(busAddress);
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return owned;
}

void activate(SniHost& host) {
  const HostReply reply =
      host.call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 0, 0));
  EXPECT_TRUE(reply.ok()) << reply.errorName << ": " << reply.errorMessage;
}

// A run of the bundle with a watcher on its private bus, seen from a tray host once the item
// has registered.
class TraySpawnTest : public ::testing::Test {
 protected:
  void storeSetting(const std::string& key, const std::string& value) {
    _home.prepareFile("data/com.kelvara/kelvara_db.sqlite");
    AppDatabase db(_home.file("data/com.kelvara/kelvara_db.sqlite"));
    SettingsRepository settings(db);
    runUntilComplete(settings.setString(key, value));
    db.close();
  }

  // Starts the program and waits for its window (and its first frame).
  void launch() {
    _run = std::make_unique<KelvaraProcess>(_bus.address(), std::vector<std::string>{}, _home, _display,
                                            std::vector<std::pair<std::string, std::string>>{
                                                {"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}});
    const auto window = _x->waitForToplevelOf(_run->pid());
    ASSERT_TRUE(window) << _run->errorOutput();
    _window = *window;
    ASSERT_TRUE(waitFor([&] { return _x->isViewable(_window); })) << _run->errorOutput();
  }

  // Waits until the watcher has the item's registration and a host can read its menu.
  void meetTheHost() {
    ASSERT_TRUE(waitFor([&] { return !_watcher->registrations().empty(); }, std::chrono::seconds(30)))
        << _run->errorOutput();
    _host = std::make_unique<SniHost>(_watcher->registrations().back().service, _bus.address());
    // The run asks whether a tray host is registered after the watcher accepted the item.
    ASSERT_TRUE(waitFor([&] { return _watcher->hostReads() > 0; })) << _run->errorOutput();
    // The menu follows the registration (and the host's call the watcher's answers).
    ASSERT_TRUE(waitFor([&] { return menuLabels(*_host).size() == 2; })) << _run->errorOutput();
  }

  // Waits until the run has asked the watcher again (after one of its host signals) and has
  // answered a host's call made after that answer.
  void waitForTheHostCheck(int readsBefore) {
    ASSERT_TRUE(waitFor([&] { return _watcher->hostReads() > readsBefore; })) << _run->errorOutput();
    ASSERT_EQ(menuLabels(*_host).size(), 2u) << _run->errorOutput();
  }

  // Starts the program and waits for its window and its registration.
  void start() {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(meetTheHost());
  }

  // Closes the window as its title bar's button does, once the shell is in place (before,
  // closing ends the run whatever the tray).
  void closeWindow() {
    ASSERT_TRUE(_x->waitForFirstFrame(_window)) << _run->errorOutput();
    _x->requestClose(_window);
  }

  // The database the run leaves behind is whole and was not left in a transaction.
  void expectTheDatabaseClosedCleanly() {
    const std::string path = _home.file("data/com.kelvara/kelvara_db.sqlite");
    EXPECT_FALSE(g_file_test((path + "-journal").c_str(), G_FILE_TEST_EXISTS));
    ASSERT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
    Connection connection(path);
    Statement check = connection.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), "ok");
  }

  TempDir _home;
  PrivateBus _bus;
  std::optional<FakeStatusNotifierWatcher> _watcher{std::in_place, _bus.address()};
  std::string _display;  // empty: the test's own
  std::unique_ptr<XView> _x = std::make_unique<XView>();
  std::unique_ptr<KelvaraProcess> _run;
  unsigned long _window = 0;
  std::unique_ptr<SniHost> _host;
};

TEST_F(TraySpawnTest, TheItemRegistersOnceInTheStoredLanguage) {
  storeSetting("locale", "zh");
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(_watcher->registrations().size(), 1u);
  EXPECT_EQ(stringOf(_host->itemProperty("Id")), "kelvara");
  EXPECT_TRUE(waitFor([&] { return stringOf(_host->itemProperty("Title")) == "凯瓦拉"; }))
      << stringOf(_host->itemProperty("Title"));
  const std::map<int, std::string> labels = menuLabels(*_host);
  EXPECT_EQ(labels, (std::map<int, std::string>{{1, "显示"}, {2, "退出"}}));
  for (const auto& [id, label] : labels)
    EXPECT_EQ(stringOf(_host->menuCall("GetProperty", g_variant_new("(is)", id, "label"))), label);
}

TEST_F(TraySpawnTest, ActivateHidesTheVisibleWindow) {
  ASSERT_NO_FATAL_FAILURE(start());
  activate(*_host);
  EXPECT_TRUE(waitFor([&] { return !_x->isViewable(_window); })) << _run->errorOutput();
  EXPECT_FALSE(_run->waitForExit(std::chrono::milliseconds(0)));
}

// The first activation may come while start-up is still running (before the first frame):
// the window hidden then stays hidden until the second activation shows it.
TEST_F(TraySpawnTest, ASecondActivateShowsTheHiddenWindow) {
  ASSERT_NO_FATAL_FAILURE(start());
  activate(*_host);
  ASSERT_TRUE(waitFor([&] { return !_x->isViewable(_window); })) << _run->errorOutput();
  activate(*_host);
  ASSERT_TRUE(waitFor([&] { return _x->isViewable(_window); })) << _run->errorOutput();

  EXPECT_FALSE(_run->waitForExit(std::chrono::milliseconds(0)));
}

TEST_F(TraySpawnTest, ShowBringsBackAWindowHiddenByItsCloseButton) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(closeWindow());
  ASSERT_TRUE(waitFor([&] { return !_x->isViewable(_window); })) << _run->errorOutput();
  const int show = entryId(*_host, "Show");
  ASSERT_NE(show, -1);
  click(*_host, show);
  EXPECT_TRUE(waitFor([&] { return _x->isViewable(_window); })) << _run->errorOutput();
  EXPECT_FALSE(_run->waitForExit(std::chrono::milliseconds(0)));
}

TEST_F(TraySpawnTest, QuitEndsTheRunWithStatusZero) {
  ASSERT_NO_FATAL_FAILURE(start());
  const int quit = entryId(*_host, "Quit");
  ASSERT_NE(quit, -1);
  click(*_host, quit);
  ASSERT_TRUE(_run->waitForExit()) << _run->errorOutput();
  EXPECT_EQ(_run->exitStatus(), 0) << _run->errorOutput();
}

// With no tray host nothing could bring the window back or quit: closing quits.
TEST_F(TraySpawnTest, WithoutAWatcherClosingEndsTheRunWithStatusZero) {
  _watcher.reset();
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(closeWindow());
  ASSERT_TRUE(_run->waitForExit()) << _run->errorOutput();
  EXPECT_EQ(_run->exitStatus(), 0) << _run->errorOutput();
  expectTheDatabaseClosedCleanly();
}

// A panel that starts after the program hosts the item from then on; once it has gone,
// closing quits again.
TEST_F(TraySpawnTest, ClosingFollowsAWatcherThatComesAndGoes) {
  _watcher.reset();
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(_x->waitForFirstFrame(_window)) << _run->errorOutput();
  _watcher.emplace(_bus.address());
  ASSERT_NO_FATAL_FAILURE(meetTheHost());
  ASSERT_NO_FATAL_FAILURE(closeWindow());
  ASSERT_TRUE(waitFor([&] { return !_x->isViewable(_window); })) << _run->errorOutput();
  EXPECT_FALSE(_run->waitForExit(std::chrono::milliseconds(0)));

  activate(*_host);
  ASSERT_TRUE(waitFor([&] { return _x->isViewable(_window); })) << _run->errorOutput();
  _watcher.reset();
  // Once the bus has seen the watcher go, the program hears of it before any later call,
  // which it answers in order.
  ASSERT_TRUE(waitFor([&] { return !nameHasOwner(_bus.address(), "org.kde.StatusNotifierWatcher"); }));
  EXPECT_EQ(menuLabels(*_host).size(), 2u);
  ASSERT_NO_FATAL_FAILURE(closeWindow());
  ASSERT_TRUE(_run->waitForExit()) << _run->errorOutput();
  EXPECT_EQ(_run->exitStatus(), 0) << _run->errorOutput();
  expectTheDatabaseClosedCleanly();
}

// A watcher alone is no tray: with no tray host registered at it nothing shows the item, so
// closing ends the run.
TEST_F(TraySpawnTest, WithAWatcherButNoTrayHostClosingEndsTheRun) {
  _watcher.reset();
  _watcher.emplace(_bus.address(), 0);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(closeWindow());
  ASSERT_TRUE(_run->waitForExit()) << _run->errorOutput();
  EXPECT_EQ(_run->exitStatus(), 0) << _run->errorOutput();
  expectTheDatabaseClosedCleanly();
}

// Closing hides the window while a tray host is registered at the watcher, and quits again
// once that host has left.
TEST_F(TraySpawnTest, ClosingFollowsTheWatchersTrayHost) {
  _watcher.reset();
  _watcher.emplace(_bus.address(), 0);
  ASSERT_NO_FATAL_FAILURE(start());
  int reads = _watcher->hostReads();
  _watcher->addHost();
  ASSERT_NO_FATAL_FAILURE(waitForTheHostCheck(reads));
  ASSERT_NO_FATAL_FAILURE(closeWindow());
  ASSERT_TRUE(waitFor([&] { return !_x->isViewable(_window); })) << _run->errorOutput();
  EXPECT_FALSE(_run->waitForExit(std::chrono::milliseconds(0)));

  activate(*_host);
  ASSERT_TRUE(waitFor([&] { return _x->isViewable(_window); })) << _run->errorOutput();
  reads = _watcher->hostReads();
  _watcher->removeHost();
  ASSERT_NO_FATAL_FAILURE(waitForTheHostCheck(reads));
  ASSERT_NO_FATAL_FAILURE(closeWindow());
  ASSERT_TRUE(_run->waitForExit()) << _run->errorOutput();
  EXPECT_EQ(_run->exitStatus(), 0) << _run->errorOutput();
  expectTheDatabaseClosedCleanly();
}

// Under a real window manager, which places windows that do not ask for a place.
class TraySpawnUnderOpenboxTest : public TraySpawnTest {
 protected:
  TraySpawnUnderOpenboxTest() {
    _display = _openbox.name();
    _x = std::make_unique<XView>(_display);
  }
  // The program and the view of the display go before the display does.
  ~TraySpawnUnderOpenboxTest() override {
    _host.reset();
    _run.reset();
    _x.reset();
  }
  OpenboxDisplay _openbox;
};

TEST_F(TraySpawnUnderOpenboxTest, TheWindowComesBackWhereItWasHidden) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(_x->waitForFirstFrame(_window)) << _run->errorOutput();
  const auto place = _x->screenPosition(_window);
  const auto size = _x->size(_window);
  // Centred on the 1280 x 1024 screen at start.
  EXPECT_NEAR(place.first + size.first / 2, 640, 40);
  EXPECT_NEAR(place.second + size.second / 2, 512, 40);

  for (const char* way : {"close button", "tray"}) {
    SCOPED_TRACE(way);
    if (std::string(way) == "tray") {
      activate(*_host);
    } else {
      _x->requestClose(_window);
    }
    ASSERT_TRUE(waitFor([&] { return !_x->isViewable(_window); })) << _run->errorOutput();
    activate(*_host);
    ASSERT_TRUE(waitFor([&] { return _x->isViewable(_window); })) << _run->errorOutput();
    EXPECT_EQ(_x->screenPosition(_window), place);
    EXPECT_EQ(_x->size(_window), size);
  }
}

// A panel took part of the screen while the window was hidden (as when a monitor is unplugged
// or the resolution drops while the program waits in the tray): the window comes back whole
// inside the work area that is left.
TEST_F(TraySpawnUnderOpenboxTest, TheWindowComesBackInsideAWorkAreaThatShrank) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(_x->waitForFirstFrame(_window)) << _run->errorOutput();
  activate(*_host);
  ASSERT_TRUE(waitFor([&] { return !_x->isViewable(_window); })) << _run->errorOutput();
  // The centred window spans x 460 to 820 and y 162 to about 880 of the 1280 x 1024 screen.
  _x->addDock(600, 300);
  ASSERT_TRUE(waitFor([&] { return _x->workArea() == std::array<long, 4>{600, 0, 680, 724}; }))
      << _x->workArea()[0] << "," << _x->workArea()[1] << " " << _x->workArea()[2] << "x" << _x->workArea()[3];

  activate(*_host);
  ASSERT_TRUE(waitFor([&] { return _x->isViewable(_window); })) << _run->errorOutput();
  auto inside = [&] {
    const auto [x, y] = _x->screenPosition(_window);
    const auto [width, height] = _x->size(_window);
    const auto [left, right, top, bottom] = _x->frameExtents(_window);
    return x - left >= 600 && x + width + right <= 1280 && y - top >= 0 && y + height + bottom <= 724;
  };
  EXPECT_TRUE(waitFor(inside)) << _x->screenPosition(_window).first << "," << _x->screenPosition(_window).second << " "
                               << _x->size(_window).first << "x" << _x->size(_window).second;
}

// A window maximised when it was hidden comes back maximised, and restoring it then gives
// its size from before it was maximised, not the maximised size.
TEST_F(TraySpawnUnderOpenboxTest, AMaximisedWindowComesBackMaximised) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(_x->waitForFirstFrame(_window)) << _run->errorOutput();
  const auto normalSize = _x->size(_window);
  _x->setMaximised(_window, true);
  ASSERT_TRUE(waitFor([&] { return _x->isMaximised(_window) && _x->size(_window).first > 1000; }))
      << _run->errorOutput();

  activate(*_host);
  ASSERT_TRUE(waitFor([&] { return !_x->isViewable(_window); })) << _run->errorOutput();
  activate(*_host);
  ASSERT_TRUE(waitFor([&] { return _x->isViewable(_window); })) << _run->errorOutput();
  EXPECT_TRUE(waitFor([&] { return _x->isMaximised(_window) && _x->size(_window).first > 1000; }))
      << _x->size(_window).first << "x" << _x->size(_window).second;

  _x->setMaximised(_window, false);
  EXPECT_TRUE(waitFor([&] { return !_x->isMaximised(_window) && _x->size(_window) == normalSize; }))
      << _x->size(_window).first << "x" << _x->size(_window).second;
}

}  // namespace
}  // namespace kelvara::testing
