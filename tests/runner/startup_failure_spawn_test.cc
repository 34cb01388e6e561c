// A start on a data file the store cannot use: the window says why, the file stays as it was,
// and closing the window ends the run with status 1.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "app/base/run_loop.h"
#include "app/data/local/app_database.h"
#include "app/data/repositories/settings_repository.h"
#include "tests/runner/runner_harness.h"

namespace kelvara::testing {
namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// LANG is set and LANGUAGE, LC_ALL and LC_MESSAGES are emptied, so the run's language follows LANG
// alone whatever the test's own environment carries; the desktop is referred to by reference in
// each Case below, so these constants must outlive the case list.
const Environment kEnglishDesktop = {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};
const Environment kChineseDesktop = {{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};

// A store of the current version whose settings fill many pages, so that a start reads its
// second half.
void writeStore(const std::string& path) {
  AppDatabase db(path);
  SettingsRepository settings(db);
  SettingsEntries entries;
  // 400 values of 200 bytes each come to about 80,000 bytes, spread over many pages of the file,
  // so cutting the file in half removes pages that a start still has to read.
  for (int i = 0; i < 400; ++i) entries.emplace_back("padding" + std::to_string(i), std::string(200, 'x'));
  runUntilComplete(settings.setStrings(std::move(entries)));
  // Closed before the caller reads the bytes, so every write is already in the file that gets
  // damaged.
  db.close();
}

void overwrite(const std::string& path, const std::string& content) {
  // A failed ASSERT here only leaves this helper; the calling test goes on. The null error
  // argument means no GError detail is kept.
  ASSERT_TRUE(g_file_set_contents(path.c_str(), content.data(), static_cast<gssize>(content.size()), nullptr));
}

class StartupFailureSpawnTest : public ::testing::Test {
 protected:
  std::string userDatabase() const { return _home.file("data/com.kelvara/kelvara_db.sqlite"); }

  // Starts the bundle and waits for its window and its first frame.
  struct Run {
    std::unique_ptr<KelvaraProcess> process;
    std::optional<unsigned long> window;
  };
  Run start(XView& x, const PrivateBus& bus, const Environment& desktop) {
    Run run;
    // An empty display string means the default display; `desktop` is laid over the test's
    // environment for this run only.
    run.process = std::make_unique<KelvaraProcess>(bus.address(), std::vector<std::string>{}, _home,
                                                   std::string{}, desktop);
    // Failures are EXPECTs so that the Run, with its process, still comes back; the caller's
    // ASSERT on `window` then stops the test and the process is torn down with the Run.
    run.window = x.waitForToplevelOf(run.process->pid());
    EXPECT_TRUE(run.window) << run.process->errorOutput();
    if (run.window) {
      EXPECT_TRUE(x.waitForFirstFrame(*run.window)) << run.process->errorOutput();
    }
    return run;
  }

  // Closes the window as its title bar's button does; the run then ends with `status`.
  static void closeAndExpectStatus(XView& x, Run& run, int status) {
    ASSERT_TRUE(run.window);
    x.requestClose(*run.window);
    // The run has no tray host here, so closing its only window ends it; the wait uses the default
    // limit of 60 s.
    ASSERT_TRUE(run.process->waitForExit()) << run.process->errorOutput();
    EXPECT_EQ(run.process->exitStatus(), status) << run.process->errorOutput();
  }

  TempDir _home;
};

TEST_F(StartupFailureSpawnTest, ADamagedFileIsNamedInAWindowLeftAsItWasAndClosingEndsTheRunWithOne) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> damage;
    // A reference to one of the file-level desktop constants, which outlive the list of cases.
    const Environment& desktop;
    const char* title;
    const char* logged;  // the store's own words, on standard error
  };
  const std::vector<Case> cases{
      {"a text file",
       [](const std::string& path) { overwrite(path, "Groceries: milk, bread, tea.\nCall the dentist.\n"); },
       kEnglishDesktop, "Kelvara could not start", "file is not a database"},
      {"a damaged header, on a Chinese desktop",
       [](const std::string& path) {
         writeStore(path);
         std::string bytes = readFile(path);
         // SQLite files begin with a 16-byte header string; replacing exactly those bytes leaves
         // the rest intact, and opening the file then reports "file is not a database".
         bytes.replace(0, 16, "not a header!!!!");
         overwrite(path, bytes);
       },
       kChineseDesktop, "凯瓦拉无法启动", "file is not a database"},
      {"a file cut in half",
       [](const std::string& path) {
         writeStore(path);
         const std::string bytes = readFile(path);
         // The header survives the cut, so the file still opens as a database; the error shows
         // only when a read reaches the missing pages, which the many settings pages make sure of.
         overwrite(path, bytes.substr(0, bytes.size() / 2));
       },
       kEnglishDesktop, "Kelvara could not start", "database disk image is malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    _home.prepareFile("data/com.kelvara/kelvara_db.sqlite");
    // Each case builds its file from nothing, so the file the previous case damaged is removed
    // first; writeStore would otherwise open that damaged file.
    g_unlink(userDatabase().c_str());
    c.damage(userDatabase());
    const std::string before = readFile(userDatabase());
    // An empty file would not be a failure case at all: it becomes a new store, as
    // AnEmptyFileStillBecomesANewStore shows.
    ASSERT_FALSE(before.empty());

    // A fresh bus and view for each case, so no run finds an earlier one already holding the
    // application's name.
    PrivateBus bus;
    XView x;
    Run run = start(x, bus, c.desktop);
    ASSERT_TRUE(run.window);
    EXPECT_TRUE(waitFor([&] { return x.netWmName(*run.window) == c.title; })) << x.netWmName(*run.window);
    // The failure window opens at the same 360 x 700 as the normal window.
    EXPECT_TRUE(waitFor([&] { return x.size(*run.window) == std::pair(360, 700); }));
    closeAndExpectStatus(x, run, 1);
    const std::string output = run.process->errorOutput();
    EXPECT_NE(output.find("Start-up failed: "), std::string::npos) << output;
    EXPECT_NE(output.find(c.logged), std::string::npos) << output;
    EXPECT_TRUE(readFile(userDatabase()) == before) << "the file is byte for byte as it was";
    // SQLite keeps a rollback journal beside the file under this name while it writes; its absence
    // shows that no write was begun.
    EXPECT_FALSE(g_file_test((userDatabase() + "-journal").c_str(), G_FILE_TEST_EXISTS));
  }
}

TEST_F(StartupFailureSpawnTest, AFileAnotherProgramHoldsLockedIsNamedInAWindowAndLeftAsItWas) {
  _home.prepareFile("data/com.kelvara/kelvara_db.sqlite");
  writeStore(userDatabase());
  const std::string before = readFile(userDatabase());
  // Another program's open write transaction, held until the window has shown why.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(userDatabase().c_str(), &other), SQLITE_OK);
  // The exclusive lock keeps the run from reading the file at all, so its start fails with
  // "database is locked".
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  PrivateBus bus;
  XView x;
  Run run = start(x, bus, kEnglishDesktop);
  ASSERT_TRUE(run.window);
  EXPECT_TRUE(waitFor([&] { return x.netWmName(*run.window) == "Kelvara could not start"; }))
      << x.netWmName(*run.window);
  // Released only after the failure title is seen, so the run's failure cannot come from a race
  // with the lock; rolling back leaves the bytes writeStore wrote.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  closeAndExpectStatus(x, run, 1);
  const std::string output = run.process->errorOutput();
  EXPECT_NE(output.find("database is locked"), std::string::npos) << output;
  EXPECT_TRUE(readFile(userDatabase()) == before) << "the file is byte for byte as it was";
}

TEST_F(StartupFailureSpawnTest, AnEmptyFileStillBecomesANewStore) {
  // SQLite treats a zero-length file as a new, empty database, so the run builds its schema in it
  // instead of failing.
  _home.write("data/com.kelvara/kelvara_db.sqlite", "");
  PrivateBus bus;
  XView x;
  Run run = start(x, bus, kEnglishDesktop);
  ASSERT_TRUE(run.window);
  EXPECT_TRUE(waitFor([&] { return x.netWmName(*run.window) == "Kelvara"; })) << x.netWmName(*run.window);
  // Status 0: a normal start with no tray host, so the close ends the run.
  closeAndExpectStatus(x, run, 0);
  AppDatabase db(userDatabase());
  SettingsRepository settings(db);
  EXPECT_EQ(runUntilComplete(settings.getString("locale")), std::nullopt);
  // The check relies on execute throwing when the query fails, as it would with no tasks table.
  EXPECT_NO_THROW(runUntilComplete(db.execute("SELECT 1 FROM tasks"))) << "the schema is there";
  db.close();
}

}  // namespace
}  // namespace kelvara::testing
