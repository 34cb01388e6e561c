/*
 * Checks that an AppDatabase built without a path targets kelvara_db.sqlite inside
 * XDG_DATA_HOME/com.kelvara, creates nothing on disk until its first statement runs, and then
 * makes that folder with mode 0700 and a schema at user_version 16.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "app/base/run_loop.h"
#include "app/data/local/app_database.h"

namespace kelvara {
namespace {

// CTest points XDG_DATA_HOME at a folder of the build tree for this executable alone.
TEST(DefaultLocation, TheFileLivesInTheApplicationSupportFolderMadePrivate) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(dataHome, nullptr);
  const std::string folder = std::string(dataHome) + "/com.kelvara";
  const std::string file = folder + "/kelvara_db.sqlite";
  // Removing the file, its folder and the data home first makes the test see creation from
  // scratch; each call just fails harmlessly when the item is already absent.
  g_unlink(file.c_str());
  g_rmdir(folder.c_str());
  g_rmdir(dataHome);

  AppDatabase db;
  EXPECT_EQ(db.path(), file);
  EXPECT_FALSE(g_file_test(folder.c_str(), G_FILE_TEST_EXISTS)) << "built without touching the disk";
  runUntilComplete(db.execute("SELECT 1"));
  struct stat info {};
  ASSERT_EQ(g_stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR));
  EXPECT_EQ(runUntilComplete(db.run([](Connection& c) { return c.userVersion(); })), 16);
}

}  // namespace
}  // namespace kelvara
