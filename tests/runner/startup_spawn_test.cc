#include <gtest/gtest.h>

#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "app/base/run_loop.h"
#include "app/data/local/app_database.h"
#include "app/data/repositories/settings_repository.h"
#include "tests/runner/runner_harness.h"

namespace kelvara::testing {
namespace {

int userVersionOf(const std::string& path) {
  sqlite3* db = nullptr;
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

class StartupSpawnTest : public ::testing::Test {
 protected:
  std::string userDatabase() const { return _home.file("data/com.kelvara/kelvara_db.sqlite"); }

  void storeSetting(const std::string& key, const std::string& value) {
    _home.prepareFile("data/com.kelvara/kelvara_db.sqlite");
    AppDatabase db(userDatabase());
    SettingsRepository settings(db);
    runUntilComplete(settings.setString(key, value));
    db.close();
  }

  TempDir _home;
};

TEST_F(StartupSpawnTest, TheWindowOpensAtItsSizeWithItsTitleOverTheUpgradedStore) {
  PrivateBus bus;
  XView x;
  KelvaraProcess run(bus.address(), {}, _home, {}, {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}});
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
  ASSERT_TRUE(waitFor([&] { return x.isViewable(*window) && x.size(*window) == std::pair(360, 700); }))
      << x.size(*window).first << "x" << x.size(*window).second;
  EXPECT_EQ(x.minimumSize(*window), (std::pair(300, 500)));
  EXPECT_EQ(x.wmName(*window), "Kelvara");
  EXPECT_TRUE(waitFor([&] { return userVersionOf(userDatabase()) == 16; }));
  EXPECT_FALSE(exists(_home.file("data/com.kelvara.demo")));
}

TEST_F(StartupSpawnTest, TheStoredLanguageTitlesTheWindow) {
  storeSetting("locale", "zh");
  PrivateBus bus;
  XView x;
  KelvaraProcess run(bus.address(), {}, _home, {}, {{"LANG", "en_US.UTF-8"}});
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
  EXPECT_TRUE(waitFor([&] { return x.netWmName(*window) == "凯瓦拉"; })) << x.netWmName(*window);
}

TEST_F(StartupSpawnTest, WithoutASessionBusTheTrayIsSkippedOnceAndTheWindowStillOpens) {
  XView x;
  KelvaraProcess run("unix:path=/nonexistent", {}, _home);
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
  ASSERT_TRUE(waitFor([&] { return x.isViewable(*window); }));
  ASSERT_TRUE(waitFor([&] { return run.errorOutput().find("Tray init skipped: ") != std::string::npos; }));
  const std::string output = run.errorOutput();
  EXPECT_EQ(output.find("Tray init skipped: "), output.rfind("Tray init skipped: ")) << output;
  EXPECT_EQ(output.find("Start-up failed"), std::string::npos) << output;
}

TEST_F(StartupSpawnTest, AnUnusableDataFolderEndsTheRunWithOneAndNoWindow) {
  _home.write("data/com.kelvara", "not a folder");
  PrivateBus bus;
  XView x;
  KelvaraProcess run(bus.address(), {}, _home);
  ASSERT_TRUE(run.waitForExit());
  EXPECT_EQ(run.exitStatus(), 1);
  const std::string output = run.errorOutput();
  EXPECT_NE(output.find("Start-up failed: "), std::string::npos) << output;
  EXPECT_EQ(x.waitForToplevelOf(run.pid(), std::chrono::milliseconds(0)), std::nullopt);
}

TEST_F(StartupSpawnTest, DemoModeRunsOnItsOwnFileInALargerWindow) {
  PrivateBus bus;
  XView x;
  KelvaraProcess run(bus.address(), {}, _home, {}, {{"KVR_SEED_DEMO", "1"}, {"KVR_LOCALE", "en"}});
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
  ASSERT_TRUE(waitFor([&] { return x.isViewable(*window) && x.size(*window) == std::pair(420, 820); }));
  EXPECT_TRUE(waitFor([&] { return userVersionOf(_home.file("data/com.kelvara.demo/kelvara_db.sqlite")) == 16; }));
  struct stat folder {};
  ASSERT_EQ(stat(_home.file("data/com.kelvara.demo").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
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
  KelvaraProcess second(bus.address(), {"kelvara://sync?x=1#y"}, _home);
  ASSERT_TRUE(second.waitForExit());
  EXPECT_EQ(second.exitStatus(), 0);
  EXPECT_TRUE(waitFor([&] {
    return first.errorOutput().find("Deep link ignored: kelvara://sync?<redacted>#<redacted>\n") != std::string::npos;
  })) << first.errorOutput();
  EXPECT_EQ(first.errorOutput().find("x=1"), std::string::npos);
}

TEST_F(StartupSpawnTest, AHiddenWindowComesBackOnItsTabAndAnOpenLinkSelectsTheTimerTab) {
  PrivateBus bus;
  XView x;
  KelvaraProcess run(bus.address(), {}, _home, {}, {{"LANG", "en_US.UTF-8"}});
  const auto window = x.waitForToplevelOf(run.pid());
  ASSERT_TRUE(window) << run.errorOutput();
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
  KelvaraProcess again(bus.address(), {}, _home);
  ASSERT_TRUE(again.waitForExit());
  ASSERT_TRUE(waitFor([&] { return x.isViewable(*window); }));
  EXPECT_TRUE(waitFor([&] { return timerItem() == idle; })) << "still on the todo tab";

  KelvaraProcess timer(bus.address(), {"kelvara://open?tab=timer"}, _home);
  ASSERT_TRUE(timer.waitForExit());
  EXPECT_TRUE(waitFor([&] { return timerItem() != idle; })) << run.errorOutput();
}

}  // namespace
}  // namespace kelvara::testing
