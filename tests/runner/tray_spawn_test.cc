#include <gtest/gtest.h>

#include <glib.h>

#include <map>
#include <string>

#include "app/base/run_loop.h"
#include "app/data/local/app_database.h"
#include "app/data/repositories/settings_repository.h"
#include "tests/runner/runner_harness.h"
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

  // Starts the program and waits for its window and its registration.
  void start() {
    _run = std::make_unique<KelvaraProcess>(_bus.address(), std::vector<std::string>{}, _home, std::string{},
                                            std::vector<std::pair<std::string, std::string>>{
                                                {"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}});
    const auto window = _x.waitForToplevelOf(_run->pid());
    ASSERT_TRUE(window) << _run->errorOutput();
    _window = *window;
    ASSERT_TRUE(waitFor([&] { return _x.isViewable(_window); })) << _run->errorOutput();
    ASSERT_TRUE(waitFor([&] { return !_watcher.registrations().empty(); }, std::chrono::seconds(30)))
        << _run->errorOutput();
    _host = std::make_unique<SniHost>(_watcher.registrations().front().service, _bus.address());
    // The menu follows the registration.
    ASSERT_TRUE(waitFor([&] { return menuLabels(*_host).size() == 2; })) << _run->errorOutput();
  }

  TempDir _home;
  PrivateBus _bus;
  FakeStatusNotifierWatcher _watcher{_bus.address()};
  XView _x;
  std::unique_ptr<KelvaraProcess> _run;
  unsigned long _window = 0;
  std::unique_ptr<SniHost> _host;
};

TEST_F(TraySpawnTest, TheItemRegistersOnceInTheStoredLanguage) {
  storeSetting("locale", "zh");
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(_watcher.registrations().size(), 1u);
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
  EXPECT_TRUE(waitFor([&] { return !_x.isViewable(_window); })) << _run->errorOutput();
  EXPECT_FALSE(_run->waitForExit(std::chrono::milliseconds(0)));
}

// The first activation may come while start-up is still running (before the first frame):
// the window hidden then stays hidden until the second activation shows it.
TEST_F(TraySpawnTest, ASecondActivateShowsTheHiddenWindow) {
  ASSERT_NO_FATAL_FAILURE(start());
  activate(*_host);
  ASSERT_TRUE(waitFor([&] { return !_x.isViewable(_window); })) << _run->errorOutput();
  activate(*_host);
  ASSERT_TRUE(waitFor([&] { return _x.isViewable(_window); })) << _run->errorOutput();

  EXPECT_FALSE(_run->waitForExit(std::chrono::milliseconds(0)));
}

TEST_F(TraySpawnTest, ShowBringsBackAWindowHiddenByItsCloseButton) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Closing hides the window once the shell is in place; before, it would end the run.
  ASSERT_TRUE(_x.waitForFirstFrame(_window)) << _run->errorOutput();
  _x.requestClose(_window);
  ASSERT_TRUE(waitFor([&] { return !_x.isViewable(_window); })) << _run->errorOutput();
  const int show = entryId(*_host, "Show");
  ASSERT_NE(show, -1);
  click(*_host, show);
  EXPECT_TRUE(waitFor([&] { return _x.isViewable(_window); })) << _run->errorOutput();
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

}  // namespace
}  // namespace kelvara::testing
