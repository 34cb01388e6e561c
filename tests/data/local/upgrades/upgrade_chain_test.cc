// What holds after upgrading a file of any older version: the schema of a new file, every
// row kept, and nothing left to do at the next opening.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/data/local/app_database.h"
#include "app/data/local/schema.h"
#include "app/data/local/table_mapping.h"
#include "tests/data/local/upgrades/upgrade_test.h"

namespace kelvara {
namespace {

using testing::Cells;
using testing::queryRows;
using testing::UpgradeTest;

struct Fixture {
  const char* name;
  std::vector<std::string_view> scripts;
};
void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

// The oldest version, one file from each range the chain treats differently (before the
// repeat columns, before profiles, before attributions and templates, already snapped), and 15.
const Fixture kFixtures[] = {
    {"v1", {"v1.sql"}},   {"v5", {"v5.sql"}},   {"v7", {"v7.sql"}},
    {"v10", {"v10.sql"}}, {"v13", {"v13.sql"}}, {"v15", {"v15_schema.sql", "v15_rows.sql"}},
};

// Columns a step rewrites on purpose (recounts, clean-ups, templates going away); their new
// values are checked file by file.
const std::map<std::string, std::set<std::string>> kRewrittenColumns{
    {"tasks", {"completed_pomodoros", "updated_at", "synced_at", "deleted_at"}},
    {"session_attributions", {"updated_at", "synced_at", "deleted_at"}},
};

const std::map<std::string, std::string> kKeys{
    {"tasks", "id"},
    {"pomodoro_sessions", "id"},
    {"settings", "key"},
    {"profiles", "user_id"},
    {"session_attributions", "session_id, task_id"},
};

std::set<std::string> currentColumns(const std::string& table) {
  std::set<std::string> names;
  auto add = [&]<typename Table>() {
    if (Table::name == table) forEachColumn<Table>([&](const auto& c) { names.emplace(c.name); });
  };
  add.operator()<TasksTable>();
  add.operator()<PomodoroSessionsTable>();
  add.operator()<SessionAttributionsTable>();
  add.operator()<SettingsTable>();
  add.operator()<ProfilesTable>();
  return names;
}

// For each table of the old file: the SELECT of its columns that the upgrade carries over unchanged.
std::map<std::string, std::string> carriedSelects(Connection& old) {
  std::map<std::string, std::string> selects;
  for (const auto& [table, key] : kKeys) {
    const auto current = currentColumns(table);
    const auto rewritten = kRewrittenColumns.contains(table) ? kRewrittenColumns.at(table) : std::set<std::string>{};
    std::string list;
    for (const auto& row : queryRows(old, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY name")) {
      if (!current.contains(*row[0]) || rewritten.contains(*row[0])) continue;
      list += (list.empty() ? "" : ", ") + kelvara::quoted(*row[0]);
    }
    if (!list.empty()) selects[table] = "SELECT " + list + " FROM " + kelvara::quoted(table) + " ORDER BY " + key;
  }
  return selects;
}

class EveryOlderVersion : public UpgradeTest, public ::testing::WithParamInterface<Fixture> {
 protected:
  void buildFixture() { build(GetParam().scripts); }
};

TEST_P(EveryOlderVersion, EndsWithTheSchemaOfANewFile) {
  buildFixture();
  openAndUpgrade();
  EXPECT_EQ(queryInteger("PRAGMA user_version"), 16);

  testing::TempDir freshDir;
  AppDatabase fresh(freshDir.file("kelvara_db.sqlite"));
  const auto expected = await(fresh.run([](Connection& c) { return testing::schemaShape(c); }));
  const auto upgraded = await(db().run([](Connection& c) { return testing::schemaShape(c); }));
  EXPECT_EQ(upgraded.tables, expected.tables);
  EXPECT_EQ(upgraded.columns, expected.columns);  // no legacy column is left
  EXPECT_EQ(upgraded.indexes, expected.indexes);  // the eight indexes by their own statements, no legacy index

  // tasks is rebuilt, so even its declared order and constraints are those of a new file.
  const std::string tasksSql = "SELECT sql FROM sqlite_master WHERE name = 'tasks'";
  const auto freshTasks = await(fresh.run([tasksSql](Connection& c) { return queryRows(c, tasksSql); }));
  EXPECT_EQ(rows(tasksSql), freshTasks);
}

TEST_P(EveryOlderVersion, KeepsEveryRowWithItsValues) {
  buildFixture();
  std::map<std::string, std::string> selects;
  std::map<std::string, std::vector<Cells>> before;
  {
    Connection old(dbPath());
    selects = carriedSelects(old);
    for (const auto& [table, select] : selects) before[table] = queryRows(old, select);
  }
  ASSERT_FALSE(before["tasks"].empty());
  openAndUpgrade();
  for (const auto& [table, select] : selects) EXPECT_EQ(rows(select), before[table]) << table;
}

TEST_P(EveryOlderVersion, OpensAgainWithoutAnyStep) {
  buildFixture();
  openAndUpgrade();
  db().close();
  const std::string upgraded = testing::readFileBytes(dbPath());
  {
    AppDatabase again(dbPath());
    EXPECT_EQ(await(again.run([](Connection& c) { return c.userVersion(); })), 16);
  }
  EXPECT_EQ(testing::readFileBytes(dbPath()), upgraded);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EveryOlderVersion, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara
