/*
 * Tests the one-time move of the app's data from its legacy folder name to the current one under
 * the XDG user data folder. The suite sets XDG_DATA_HOME to a temporary folder before anything
 * asks GLib for it, and the cases share that folder; TearDown deletes both named folders after
 * each case. A lone legacy folder must move with everything in it, and an empty current folder
 * must be replaced. Existing current content, a current name that is a file, or a legacy name that
 * is a file must block the move.
 */
#include "app/core/desktop/legacy_data_dir.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/base/run_loop.h"
#include "tests/support/temp_dir.h"

namespace kelvara {
namespace {

using testing::TempDir;

bool exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

std::string contentOf(const std::string& path) {
  gchar* text = nullptr;
  // A read failure gives the marker "<missing>", so a missing file shows up in the failed
  // comparison rather than stopping the test.
  if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) return "<missing>";
  std::string result = text;
  g_free(text);
  return result;
}

// The user data folder is read once per process, so every case shares one and empties it.
class LegacyDataDirTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data = new TempDir();
    g_setenv("XDG_DATA_HOME", data->path().c_str(), TRUE);
    // Asserting the returned folder shows that nothing earlier in the process had already fixed
    // the user data folder elsewhere.
    ASSERT_EQ(std::string(g_get_user_data_dir()), data->path());
  }
  static void TearDownTestSuite() {
    delete data;
    data = nullptr;
  }
  void TearDown() override {
    // Removes both names so the next case starts with neither folder. Some cases also call it by
    // hand between their own steps.
    for (const char* folder : {"com.kelvara", "com.vostrel.kelvara"}) std::filesystem::remove_all(data->file(folder));
  }

  std::string current() const { return data->file("com.kelvara"); }
  std::string legacy() const { return data->file("com.vostrel.kelvara"); }
  void migrate() { runUntilComplete(migrateLegacyLinuxDataDir()); }

  static TempDir* data;
};
TempDir* LegacyDataDirTest::data = nullptr;

TEST_F(LegacyDataDirTest, ALegacyFolderAloneMovesWithAllItHolds) {
  data->write("com.vostrel.kelvara/kelvara_db.sqlite", "old data");
  data->write("com.vostrel.kelvara/nested/note.txt", "deep");
  migrate();
  EXPECT_FALSE(exists(legacy()));
  EXPECT_EQ(contentOf(current() + "/kelvara_db.sqlite"), "old data");
  EXPECT_EQ(contentOf(current() + "/nested/note.txt"), "deep");
}

TEST_F(LegacyDataDirTest, AnEmptyCurrentFolderIsReplaced) {
  data->write("com.vostrel.kelvara/kelvara_db.sqlite", "old data");
  ASSERT_EQ(g_mkdir(current().c_str(), 0700), 0);
  migrate();
  EXPECT_FALSE(exists(legacy()));
  EXPECT_EQ(contentOf(current() + "/kelvara_db.sqlite"), "old data");
}

TEST_F(LegacyDataDirTest, CurrentDataWinsAndNothingMoves) {
  struct Case {
    const char* what;
    const char* currentEntry;  // relative to the data folder
  };
  const Case cases[] = {{"a file", "com.kelvara/kelvara_db.sqlite"}, {"an empty folder", "com.kelvara/sub/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    data->write("com.vostrel.kelvara/kelvara_db.sqlite", "old data");
    const std::string entry = c.currentEntry;
    // A trailing slash marks an entry to be made as a folder; any other entry is written as a
    // file.
    if (entry.back() == '/') {
      g_mkdir_with_parents(data->file(entry).c_str(), 0700);
    } else {
      data->write(entry, "new data");
    }
    migrate();
    EXPECT_EQ(contentOf(legacy() + "/kelvara_db.sqlite"), "old data");
    EXPECT_TRUE(exists(data->file(entry)));
    // Resets both folders before the next case, since the fixture's TearDown runs only once per
    // test.
    TearDown();
  }
  // The current "folder" is a file: it cannot be listed, so it stays, and so does the legacy one.
  data->write("com.vostrel.kelvara/kelvara_db.sqlite", "old data");
  data->write("com.kelvara", "a file");
  migrate();
  EXPECT_EQ(contentOf(current()), "a file");
  EXPECT_EQ(contentOf(legacy() + "/kelvara_db.sqlite"), "old data");
}

TEST_F(LegacyDataDirTest, WithoutALegacyFolderNothingHappens) {
  // With neither folder present the migration must not create the current one.
  migrate();
  EXPECT_FALSE(exists(current()));
  data->write("com.kelvara/kelvara_db.sqlite", "new data");
  migrate();
  EXPECT_EQ(contentOf(current() + "/kelvara_db.sqlite"), "new data");
  // A legacy name that is a file, not a folder, is left alone too.
  TearDown();
  data->write("com.vostrel.kelvara", "stray");
  migrate();
  EXPECT_FALSE(exists(current()));
  EXPECT_EQ(contentOf(legacy()), "stray");
}

}  // namespace
}  // namespace kelvara
