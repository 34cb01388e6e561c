// An upgrade that fails part-way keeps the file exactly as it was, and a later opening,
// once the cause is gone, upgrades it.
#include <glib.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/data/local/app_database.h"
#include "tests/data/local/upgrades/upgrade_test.h"

namespace kelvara {
namespace {

struct Failure {
  const char* name;
  std::vector<std::string_view> scripts;
  const char* conflict;  // makes one step fail
  const char* cure;      // removes the conflict
  const char* message;   // what the error says
};
void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

const Failure kFailures[] = {
    // Steps 6 to 10 have run when step 11 meets an index of its name.
    {"MidChain", {"v5.sql"}, "CREATE TABLE stray (x); CREATE INDEX idx_attributions_session ON stray (x);",
     "DROP INDEX idx_attributions_session;", "from schema version 5 to version 16 failed at the step to version 11"},
    // The conversion has written the series when the rebuild of tasks finds its new table taken.
    {"InsideTheRebuild", {"v15_schema.sql", "v15_rows.sql"}, "CREATE TABLE tasks_rebuilt (x);",
     "DROP TABLE tasks_rebuilt;", "from schema version 15 to version 16 failed at the step to version 16"},
    // The very last statement of the chain.
    {"AtTheLastStatement", {"v15_schema.sql", "v15_rows.sql"},
     "CREATE TABLE stray (x); CREATE INDEX idx_tasks_series ON stray (x);", "DROP INDEX idx_tasks_series;",
     "from schema version 15 to version 16 failed at the step to version 16"},
};

class FailedUpgrade : public testing::UpgradeTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailedUpgrade, LeavesTheFileAsItWasUntilTheCauseIsGone) {
  const Failure& failure = GetParam();
  build(failure.scripts, failure.conflict);
  const std::string before = testing::readFileBytes(dbPath());

  for (int opening = 0; opening < 2; ++opening) {  // every opening tries again, from the same version
    AppDatabase store(dbPath());
    try {
      runUntilComplete(store.execute("SELECT 1"));
      ADD_FAILURE() << "the file opened";
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(failure.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("The file was left unchanged."), std::string::npos) << e.what();
    }
    EXPECT_THROW(runUntilComplete(store.execute("SELECT 1")), DatabaseError);  // so does every later statement
    store.close();
    EXPECT_EQ(testing::readFileBytes(dbPath()), before);
    EXPECT_FALSE(g_file_test((dbPath() + "-journal").c_str(), G_FILE_TEST_EXISTS));
  }

  testing::execOnFile(dbPath(), failure.cure);
  openAndUpgrade();
  EXPECT_EQ(queryInteger("PRAGMA user_version"), 16);
  EXPECT_EQ(queryInteger("SELECT COUNT(*) FROM pragma_table_info('tasks')"), 22);
  EXPECT_EQ(queryInteger("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('task_series', 'idx_tasks_series')"), 2);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedUpgrade, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnknownVersion, AFileOfAVersionNoReleaseWroteIsRefusedAndLeftUntouched) {
  testing::TempDir dir;
  const std::string path = dir.file("kelvara_db.sqlite");
  testing::buildLegacyFile(path, {"v1.sql"}, "PRAGMA user_version = -3;");
  const std::string before = testing::readFileBytes(path);
  {
    AppDatabase store(path);
    try {
      runUntilComplete(store.execute("SELECT 1"));
      ADD_FAILURE() << "the file opened";
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("schema version -3"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(testing::readFileBytes(path), before);
}

}  // namespace
}  // namespace kelvara
