/*
 * Starts the bundled program as its own process, with a private bus, its own HOME and an X view on
 * its window, and checks what it shows and what it leaves on disk. Checks cover the window's size
 * and title, the language taken from the stored setting or from LANG, the store's schema version,
 * the separate demo folder, the skipped tray without a bus, links a later launch passes to the
 * first run, and one notification for a missed reminder. The small helpers open the user's SQLite
 * file directly or through AppDatabase and SettingsRepository, to seed it before a run or read it
 * afterwards. firstScreenOf runs a whole start and close and returns the title and settled pixels,
 * so that starts on different homes and desktops can be compared.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "app/base/run_loop.h"
#include "app/data/local/app_database.h"
#include "app/data/repositories/settings_repository.h"
#include "app/base/time.h"
#include "app/data/local/task_row.h"
#include "tests/runner/runner_harness.h"
#include "tests/support/sni_fake_watcher.h"
#include "tests/support/notify_fake_server.h"

namespace kelvara::testing {
namespace {

// The text of one column of one todo, or none for NULL or no such row.
std::optional<std::string> todoColumn(const std::string& path, const std::string& id, const std::string& column) {
  sqlite3* db = nullptr;
  std::optional<std::string> value;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // The running program may hold the file while the test polls it; the 5 s busy timeout waits
    // out its locks instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    // A column name cannot be a bound parameter, so it is spliced into the SQL; the id is bound,
    // and SQLITE_TRANSIENT makes SQLite copy it.
    const std::string sql = "SELECT " + column + " FROM tasks WHERE id = ?";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      }
    }
    sqlite3_finalize(statement);
  }
  // SQLite usually hands back a handle even when opening fails, so it is closed on every path;
  // closing or finalising a null handle does nothing.
  sqlite3_close(db);
  return value;
}

int userVersionOf(const std::string& path) {
  sqlite3* db = nullptr;
  // -1 stands for a missing or unreadable file, so a wait for version 16 keeps polling until the
  // program has written its schema.
  int version = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      version = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return version;
}

bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// The stored text of one setting of the user's file in `home`; none when it was never stored.
std::optional<std::string> storedSetting(const TempDir& home, const std::string& key) {
  AppDatabase db(home.file("data/com.kelvara/kelvara_db.sqlite"));
  SettingsRepository settings(db);
  // Read through the program's own settings code, so the key is looked up the way the program
  // stores it.
  std::optional<std::string> value = runUntilComplete(settings.getString(key));
  db.close();
  return value;
}

// Stores one setting in the user's file in `home`, made when missing.
void storeSettingIn(const TempDir& home, const std::string& key, const std::string& value) {
  home.prepareFile("data/com.kelvara/kelvara_db.sqlite");
  AppDatabase db(home.file("data/com.kelvara/kelvara_db.sqlite"));
  SettingsRepository settings(db);
  runUntilComplete(settings.setString(key, value));
  db.close();
}

class StartupSpawnTest : public ::testing::Test {
 protected:
  std::string userDatabase() const { return _home.file("data/com.kelvara/kelvara_db.sqlite"); }

  void storeSetting(const std::string& key, const std::string& value) { storeSettingIn(_home, key, value); }

  TempDir _home;
};

TEST_F(StartupSpawnTest, TheWindowOpensAtItsSizeWithItsTitleOverTheUpgradedStore) {
  PrivateBus bus;
  XView x;
  // English LANG with LANGUAGE emptied, so the checked title is the English one whatever the
  // test's environment says.
  KelvaraProcess run(bus.address(), {}, _home, {}, {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}});
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
  // The window can be mapped before it reaches 360 x 700, so the wait covers both; on failure the
  // message prints the last size.
  ASSERT_TRUE(waitFor([&] { return x.isViewable(*window) && x.size(*window) == std::pair(360, 700); }))
      << x.size(*window).first << "x" << x.size(*window).second;
  // The minimum size the window puts in its WM_NORMAL_HINTS.
  EXPECT_EQ(x.minimumSize(*window), (std::pair(300, 500)));
  EXPECT_EQ(x.wmName(*window), "Kelvara");
  // A fresh start creates the store and brings it to schema version 16.
  EXPECT_TRUE(waitFor([&] { return userVersionOf(userDatabase()) == 16; }));
  // A normal start makes no demo folder.
  EXPECT_FALSE(exists(_home.file("data/com.kelvara.demo")));
}

TEST_F(StartupSpawnTest, TheStoredLanguageTitlesTheWindow) {
  // The stored "zh" must win over the English LANG given below.
  storeSetting("locale", "zh");
  PrivateBus bus;
  XView x;
  KelvaraProcess run(bus.address(), {}, _home, {}, {{"LANG", "en_US.UTF-8"}});
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
  EXPECT_TRUE(waitFor([&] { return x.netWmName(*window) == "凯瓦拉"; })) << x.netWmName(*window);
}

// A desktop whose language is Chinese (LANG alone decides) or English.
const std::vector<std::pair<std::string, std::string>> kChineseDesktop = {
    {"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};
// A separate anonymous namespace from the failure test's copies, so the same names do not clash.
const std::vector<std::pair<std::string, std::string>> kEnglishDesktop = {
    {"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};

// What one start shows: the window's title and the pixels of its first screen once drawn and
// settled (the caret does not blink, so a focused field draws alike every time).
struct FirstScreen {
  std::string title;
  std::vector<unsigned long> pixels;
};

FirstScreen firstScreenOf(const TempDir& home, const std::vector<std::pair<std::string, std::string>>& desktop) {
  // Turns off GTK's caret blinking in the run's own config folder, so two captures of the same
  // screen match.
  home.write("config/gtk-3.0/settings.ini", "[Settings]\ngtk-cursor-blink=false\n");
  PrivateBus bus;
  XView x;
  KelvaraProcess run(bus.address(), {}, home, {}, desktop);
  FirstScreen shown;
  const auto window = x.waitForToplevelOf(run.pid());
  EXPECT_TRUE(window) << run.errorOutput();
  // With no window, the empty pixels make the caller's non-empty ASSERT fail.
  if (!window) return shown;
  EXPECT_TRUE(waitFor([&] { return x.isViewable(*window) && x.size(*window) == std::pair(360, 700); }));
  EXPECT_TRUE(x.waitForFirstFrame(*window)) << run.errorOutput();
  auto screen = [&] { return x.pixels(*window, 0, 0, 360, 700); };
  // A capture counts as settled once a recapture within 700 ms matches it; if none does, the outer
  // wait takes a new capture and tries again.
  EXPECT_TRUE(waitFor([&] {
    shown.pixels = screen();
    return !shown.pixels.empty() &&
           waitFor([&] { return screen() == shown.pixels; }, std::chrono::milliseconds(700));
  }));
  // Read only after the screen has settled, so the title belongs to the same drawn state.
  shown.title = x.netWmName(*window);
  // No tray host: closing ends the run, and every write is in the file.
  x.requestClose(*window);
  // Waiting for the exit makes sure the run has finished with its file before the caller reads the
  // stored settings.
  EXPECT_TRUE(run.waitForExit()) << run.errorOutput();
  EXPECT_EQ(run.exitStatus(), 0) << run.errorOutput();
  return shown;
}

// A first start on a Chinese desktop speaks Chinese in every text: its first screen is the
// one a stored Chinese shows, not the one a stored English shows. Nothing is stored, so the
// language keeps following the desktop: the next start on an English desktop speaks English.
TEST_F(StartupSpawnTest, AFirstStartOnAChineseDesktopSpeaksChineseAndStoresNoLanguage) {
  const FirstScreen fresh = firstScreenOf(_home, kChineseDesktop);
  EXPECT_EQ(fresh.title, "凯瓦拉");
  // The run has ended, so reading the setting does not compete with it.
  EXPECT_EQ(storedSetting(_home, "locale"), std::nullopt);

  // Separate homes, so storing a language there leaves _home with nothing stored.
  TempDir storedChinese, storedEnglish;
  storeSettingIn(storedChinese, "locale", "zh");
  storeSettingIn(storedEnglish, "locale", "en");
  const FirstScreen chinese = firstScreenOf(storedChinese, kChineseDesktop);
  const FirstScreen english = firstScreenOf(storedEnglish, kChineseDesktop);
  ASSERT_FALSE(fresh.pixels.empty());
  // Without this difference, fresh matching chinese would prove nothing: the first screen must
  // change with its language.
  ASSERT_NE(chinese.pixels, english.pixels) << "the first screen shows its language";
  EXPECT_TRUE(fresh.pixels == chinese.pixels) << "every text of the first screen is Chinese";
  EXPECT_EQ(english.title, "Kelvara");

  // _home again, still with nothing stored, now on an English desktop.
  const FirstScreen later = firstScreenOf(_home, kEnglishDesktop);
  EXPECT_EQ(later.title, "Kelvara");
  EXPECT_EQ(storedSetting(_home, "locale"), std::nullopt);
}

TEST_F(StartupSpawnTest, WithoutASessionBusTheTrayIsSkippedOnceAndTheWindowStillOpens) {
  XView x;
  // A bus address with no daemon behind it, so every bus connection fails.
  KelvaraProcess run("unix:path=/nonexistent", {}, _home);
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
  ASSERT_TRUE(waitFor([&] { return x.isViewable(*window); }));
  ASSERT_TRUE(waitFor([&] { return run.errorOutput().find("Tray init skipped: ") != std::string::npos; }));
  const std::string output = run.errorOutput();
  // The first and last positions are the same only when the message appears once; the wait above
  // made sure it appears at least once.
  EXPECT_EQ(output.find("Tray init skipped: "), output.rfind("Tray init skipped: ")) << output;
  EXPECT_EQ(output.find("Start-up failed"), std::string::npos) << output;
}

TEST_F(StartupSpawnTest, AnUnusableDataFolderIsShownAndClosingTheWindowEndsTheRunWithOne) {
  // A plain file where the data folder belongs, so the run cannot create its folder there.
  _home.write("data/com.kelvara", "not a folder");
  PrivateBus bus;
  XView x;
  KelvaraProcess run(bus.address(), {}, _home, {}, {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}});
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
  EXPECT_TRUE(waitFor([&] { return x.netWmName(*window) == "Kelvara could not start"; })) << x.netWmName(*window);
  x.requestClose(*window);
  ASSERT_TRUE(run.waitForExit());
  EXPECT_EQ(run.exitStatus(), 1);
  const std::string output = run.errorOutput();
  EXPECT_NE(output.find("Start-up failed: "), std::string::npos) << output;
  // The failing start leaves that file untouched.
  EXPECT_EQ(readFile(_home.file("data/com.kelvara")), "not a folder");
}

TEST_F(StartupSpawnTest, DemoModeRunsOnItsOwnFileInALargerWindow) {
  PrivateBus bus;
  XView x;
  // KVR_SEED_DEMO=1 switches on demo mode and KVR_LOCALE fixes its language.
  KelvaraProcess run(bus.address(), {}, _home, {}, {{"KVR_SEED_DEMO", "1"}, {"KVR_LOCALE", "en"}});
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
  ASSERT_TRUE(waitFor([&] { return x.isViewable(*window) && x.size(*window) == std::pair(420, 820); }));
  // The demo store lives in its own folder and is brought to the same schema version 16.
  EXPECT_TRUE(waitFor([&] { return userVersionOf(_home.file("data/com.kelvara.demo/kelvara_db.sqlite")) == 16; }));
  struct stat folder {};
  ASSERT_EQ(stat(_home.file("data/com.kelvara.demo").c_str(), &folder), 0);
  // Masking with 0777 drops the file-type bits; 0700 means only the owner may read, write or enter
  // the folder.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  // Demo mode never creates the user's normal store.
  EXPECT_FALSE(exists(userDatabase()));
  // Demo mode sets up no tray.
  EXPECT_EQ(run.errorOutput().find("Tray init"), std::string::npos);
}

TEST_F(StartupSpawnTest, ALaterLaunchsLinkReachesTheRunningProgramAndIsLoggedRedacted) {
  PrivateBus bus;
  XView x;
  KelvaraProcess first(bus.address(), {}, _home);
  const auto window = x.waitForToplevelOf(first.pid());
  ASSERT_TRUE(window) << first.errorOutput();
  // A link with a query and a fragment; this launch passes it to the first run and ends.
  KelvaraProcess second(bus.address(), {"kelvara://sync?x=1#y"}, _home);
  ASSERT_TRUE(second.waitForExit());
  EXPECT_EQ(second.exitStatus(), 0);
  EXPECT_TRUE(waitFor([&] {
    // The first run logs the link with its query and fragment both replaced.
    return first.errorOutput().find("Deep link ignored: kelvara://sync?<redacted>#<redacted>\n") != std::string::npos;
  })) << first.errorOutput();
  // The raw query text never reaches the log.
  EXPECT_EQ(first.errorOutput().find("x=1"), std::string::npos);
}

TEST_F(StartupSpawnTest, AHiddenWindowComesBackOnItsTabAndAnOpenLinkSelectsTheTimerTab) {
  PrivateBus bus;
  FakeStatusNotifierWatcher watcher(bus.address());  // a tray host: closing hides the window
  XView x;
  KelvaraProcess run(bus.address(), {}, _home, {}, {{"LANG", "en_US.UTF-8"}});
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
  // Until the run knows a tray host shows its item, closing the window would end the run instead
  // of hiding it.
  ASSERT_TRUE(waitForTheTrayHost(watcher, bus.address())) << run.errorOutput();
  ASSERT_TRUE(waitFor([&] { return x.isViewable(*window) && x.size(*window) == std::pair(360, 700); }));
  // The timer item's pill and label, beside its symbol: 26 px left of the item's centre.
  auto timerItem = [&] { return x.column(*window, 180 - 26, 700 - 90, 700); };
  std::vector<unsigned long> idle;
  ASSERT_TRUE(waitFor([&] {
    auto first = timerItem();
    idle = first;
    // Drawn (not the black of the view before its first frame) and settled.
    const bool drawn = std::count(first.begin(), first.end(), 0ul) < static_cast<long>(first.size()) / 2;
    return !first.empty() && drawn && waitFor([&] { return timerItem() == first; }, std::chrono::milliseconds(500));
  }));

  x.requestClose(*window);
  ASSERT_TRUE(waitFor([&] { return !x.isViewable(*window); }));
  // A launch without a link only brings the hidden window back.
  KelvaraProcess again(bus.address(), {}, _home);
  ASSERT_TRUE(again.waitForExit());
  ASSERT_TRUE(waitFor([&] { return x.isViewable(*window); }));
  // The same pixels as before closing mean the window returned on the tab it left.
  EXPECT_TRUE(waitFor([&] { return timerItem() == idle; })) << "still on the todo tab";

  KelvaraProcess timer(bus.address(), {"kelvara://open?tab=timer"}, _home);
  ASSERT_TRUE(timer.waitForExit());
  // The timer item changes its look once the link selects its tab.
  EXPECT_TRUE(waitFor([&] { return timerItem() != idle; })) << run.errorOutput();
}

TEST_F(StartupSpawnTest, AReminderMissedWhileClosedIsAnnouncedOnceAfterTheBusIsConnected) {
  PrivateBus bus;
  const char* previous = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string kept = previous ? previous : "";
  // The variable points at the private bus only while the notification server is made, then gets
  // its earlier value back.
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
  FakeNotificationServer server;
  g_setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), TRUE);

  _home.prepareFile("data/com.kelvara/kelvara_db.sqlite");
  {
    AppDatabase db(userDatabase());
    const Instant now = SystemClock().now();
    TasksCompanion todo;
    todo.id = "missed";
    todo.title = "Call the plumber";
    // Created three hours ago with a reminder due one hour ago, so the reminder fell due while the
    // program was not running.
    todo.createdAt = now - std::chrono::hours(3);
    todo.updatedAt = now - std::chrono::hours(3);
    todo.reminderAt = std::optional<Instant>(now - std::chrono::hours(1));
    runUntilComplete(db.insert(std::move(todo)));
    db.close();
  }
  XView x;
  KelvaraProcess run(bus.address(), {}, _home, {}, {{"LANG", "en_US.UTF-8"}});
  ASSERT_TRUE(waitFor([&] { return !server.notifications().empty(); })) << run.errorOutput();
  // The run records when it reminded, in the row's last_reminded_at column.
  EXPECT_TRUE(waitFor([&] { return todoColumn(userDatabase(), "missed", "last_reminded_at").has_value(); }));
  // Nothing more comes: the window is up and the catch-up is over.
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window);
  ASSERT_TRUE(x.waitForFirstFrame(*window));
  server.sync();
  // After sync, exactly one notification: the catch-up announced the missed reminder once and sent
  // nothing more.
  ASSERT_EQ(server.notifications().size(), 1u);
  EXPECT_NE(server.notifications()[0].body.find("Call the plumber"), std::string::npos)
      << server.notifications()[0].summary << " / " << server.notifications()[0].body;
}

}  // namespace
}  // namespace kelvara::testing
