/*
 * Checks the schema AppDatabase creates and how it treats files written at other versions. A new
 * file gets six tables, eight indexes and user_version 16, with every table's columns and every
 * index statement fixed exactly. makeFile writes raw files with a chosen user_version to show that
 * a newer file is used unchanged, a failed upgrade leaves the file byte for byte as it was, and a
 * failed creation is rolled back. DeleteUserRowsTest seeds rows for two users and for no user to
 * show that deleteUserRows removes one user's rows all or nothing.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <string>
#include <vector>

#include "app/data/local/app_database.h"
#include "app/data/local/schema.h"
#include "tests/support/store_fixture.h"

namespace kelvara {
namespace {

using testing::StoreTest;
using testing::TempDir;

// Lists schema objects of one type in rowid order, leaving out SQLite's own sqlite_ objects, so
// the expected lists follow the order the objects were added.
std::vector<std::string> schemaNames(StoreTest& t, AppDatabase& db, const char* type) {
  return t.await(db.run([type](Connection& c) {
    Statement s = c.prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
    s.bind(1, std::string(type));
    std::vector<std::string> names;
    while (s.step()) names.push_back(s.text(0));
    return names;
  }));
}

// Makes a file with only a user_version (and maybe a statement), as another build might have left it.
void makeFile(const std::string& path, int version, const std::string& sql = {}) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // Any given SQL runs before the version is set, so the file holds that content under the chosen
  // version.
  if (!sql.empty()) ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string pragma = "PRAGMA user_version = " + std::to_string(version);
  ASSERT_EQ(sqlite3_exec(raw, pragma.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
}

class SchemaTest : public StoreTest {};

TEST_F(SchemaTest, ANewFileGetsSixTablesEightIndexesAndVersion16) {
  EXPECT_EQ(schemaNames(*this, db(), "table"),
            (std::vector<std::string>{"tasks", "task_series", "pomodoro_sessions", "session_attributions", "settings",
                                      "profiles"}));
  EXPECT_EQ(schemaNames(*this, db(), "index"),
            (std::vector<std::string>{"idx_tasks_deleted_at", "idx_tasks_parent_id", "idx_tasks_completed",
                                      "idx_tasks_series", "idx_sessions_started_at", "idx_sessions_status_type",
                                      "idx_attributions_session", "idx_attributions_task"}));
  EXPECT_EQ(queryInteger("PRAGMA user_version"), 16);
  // Each index's stored SQL must equal the statement in kIndexes exactly.
  for (const auto& index : kIndexes) {
    EXPECT_EQ(queryText("SELECT sql FROM sqlite_master WHERE name = ?", {std::string(index.name)}), index.statement);
  }
}

TEST_F(SchemaTest, TablesAreDeclaredColumnByColumn) {
  EXPECT_EQ(queryText("SELECT sql FROM sqlite_master WHERE name = 'settings'"),
            "CREATE TABLE \"settings\" (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL, PRIMARY KEY (\"key\"))");
  EXPECT_EQ(queryText("SELECT sql FROM sqlite_master WHERE name = 'session_attributions'"),
            "CREATE TABLE \"session_attributions\" (\"session_id\" TEXT NOT NULL, \"task_id\" TEXT NOT NULL, "
            "\"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL, \"user_id\" TEXT NULL, "
            "\"deleted_at\" INTEGER NULL, \"synced_at\" INTEGER NULL, PRIMARY KEY (\"session_id\", \"task_id\"))");
  EXPECT_EQ(queryText("SELECT sql FROM sqlite_master WHERE name = 'profiles'"),
            "CREATE TABLE \"profiles\" (\"user_id\" TEXT NOT NULL, \"nickname\" TEXT NOT NULL, \"country\" TEXT NULL, "
            "\"nickname_updated_at\" INTEGER NULL, \"anonymous_in_leaderboard\" INTEGER NOT NULL DEFAULT 0 "
            "CHECK (\"anonymous_in_leaderboard\" IN (0, 1)), \"created_at\" INTEGER NOT NULL, "
            "\"updated_at\" INTEGER NOT NULL, \"deleted_at\" INTEGER NULL, \"synced_at\" INTEGER NULL, "
            "PRIMARY KEY (\"user_id\"))");

  struct Expected {
    const char* table;
    const char* columns;  // name:type:notnull:default, in declared order
  };
  const Expected expected[] = {
      {"tasks",
       "id:TEXT:1:|title:TEXT:1:|notes:TEXT:0:|estimated_pomodoros:INTEGER:0:|completed_pomodoros:INTEGER:1:0|"
       "is_completed:INTEGER:1:0|completed_at:INTEGER:0:|is_pinned:INTEGER:1:0|sort_order:INTEGER:1:0|"
       "created_at:INTEGER:1:|updated_at:INTEGER:1:|user_id:TEXT:0:|deleted_at:INTEGER:0:|synced_at:INTEGER:0:|"
       "parent_id:TEXT:0:|due_date:TEXT:0:|due_time:INTEGER:0:|reminder_at:INTEGER:0:|"
       "last_reminded_at:INTEGER:0:|series_id:TEXT:0:|occurrence_date:TEXT:0:|tags:TEXT:0:"},
      {"task_series",
       "id:TEXT:1:|user_id:TEXT:0:|title:TEXT:1:|notes:TEXT:0:|estimated_pomodoros:INTEGER:0:|tags:TEXT:0:|"
       "repeat_type:TEXT:1:|repeat_days:TEXT:0:|due_time:INTEGER:0:|reminder_days_before:INTEGER:0:|"
       "reminder_time:INTEGER:0:|ends_on:TEXT:0:|max_count:INTEGER:0:|ended_at:INTEGER:0:|created_at:INTEGER:1:|"
       "updated_at:INTEGER:1:|deleted_at:INTEGER:0:|synced_at:INTEGER:0:"},
      {"pomodoro_sessions",
       "id:TEXT:1:|task_id:TEXT:0:|note:TEXT:0:|type:TEXT:1:|started_at:INTEGER:1:|ended_at:INTEGER:0:|"
       "duration_minutes:INTEGER:1:|status:TEXT:1:|created_at:INTEGER:1:|updated_at:INTEGER:1:|user_id:TEXT:0:|"
       "deleted_at:INTEGER:0:|synced_at:INTEGER:0:"},
  };
  for (const auto& e : expected) {
    // For each column in cid order this builds name:type:notnull:default and joins the results
    // with |, so order, type, nullability and defaults are checked together.
    const std::string sql = std::string("SELECT group_concat(name || ':' || type || ':' || \"notnull\" || ':' || "
                                        "ifnull(dflt_value, ''), '|') FROM (SELECT * FROM pragma_table_info('") +
                            e.table + "') ORDER BY cid)";
    EXPECT_EQ(queryText(sql), e.columns) << e.table;
  }
}

TEST_F(SchemaTest, BooleanColumnsAdmitOnlyZeroAndOne) {
  // The seeded rows take the boolean defaults; setting any of them to 2 breaks a CHECK, and the
  // failed updates leave the values at 0.
  exec("INSERT INTO tasks (id, title, created_at, updated_at) VALUES ('a', 't', 0, 0)");
  exec("INSERT INTO profiles (user_id, nickname, created_at, updated_at) VALUES ('u', 'n', 0, 0)");
  EXPECT_THROW(exec("UPDATE tasks SET is_pinned = 2"), ConstraintError);
  EXPECT_THROW(exec("UPDATE tasks SET is_completed = 2"), ConstraintError);
  EXPECT_THROW(exec("UPDATE profiles SET anonymous_in_leaderboard = 2"), ConstraintError);
  EXPECT_EQ(queryInteger("SELECT is_pinned + is_completed FROM tasks"), 0);
}

TEST_F(SchemaTest, OpeningAgainRunsNoCreation) {
  exec("INSERT INTO settings (key, value) VALUES ('locale', 'en')");
  db().close();
  // The bytes are read after close; reopening and reading must leave every byte the same, so an
  // up-to-date file gets no creation or upgrade writes.
  const std::string before = testing::readFileBytes(dbPath());
  {
    AppDatabase again(dbPath());
    EXPECT_EQ(await(again.run([](Connection& c) { return selectInteger(c, "SELECT COUNT(*) FROM settings"); })), 1);
  }
  EXPECT_EQ(testing::readFileBytes(dbPath()), before);
}

TEST(SchemaVersions, ANewerFileIsUsedAsItIsAndKeepsItsVersion) {
  TempDir dir;
  const std::string path = dir.file("kelvara_db.sqlite");
  // Version 17 is newer than 16: the file is opened as it is, writes still work, and the version
  // stays 17.
  makeFile(path, 17, "CREATE TABLE settings (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL)");
  AppDatabase db(path);
  runUntilComplete(db.execute("INSERT INTO settings (key, value) VALUES ('locale', 'zh')"));
  EXPECT_EQ(runUntilComplete(db.run([](Connection& c) { return c.userVersion(); })), 17);
  EXPECT_EQ(runUntilComplete(db.run([](Connection& c) {
              return selectInteger(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'");
            })),
            1);  // only the primary key's own index: nothing of ours was created
}

TEST(SchemaVersions, AnOlderFileWhoseUpgradeFailsIsLeftUntouched) {
  TempDir dir;
  const std::string path = dir.file("kelvara_db.sqlite");
  // A version-7 file without its sessions table: the upgrade cannot finish.
  makeFile(path, 7, "CREATE TABLE tasks (id TEXT NOT NULL PRIMARY KEY, title TEXT NOT NULL)");
  const std::string before = testing::readFileBytes(path);
  {
    AppDatabase db(path);
    try {
      // The first use fails with a DatabaseError that names version 7, and a second use on the
      // same database throws as well.
      runUntilComplete(db.execute("SELECT 1"));
      FAIL() << "an older file opened";
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("schema version 7"), std::string::npos) << e.what();
    }
    EXPECT_THROW(runUntilComplete(db.execute("SELECT 1")), DatabaseError);
  }
  // The file is unchanged byte for byte, so the failed upgrade left nothing behind.
  EXPECT_EQ(testing::readFileBytes(path), before);
}

TEST(SchemaVersions, AFailedCreationLeavesNothingBehind) {
  // A stray index of the same name makes the creation fail half-way; it must not stay half-made.
  TempDir dir;
  const std::string path = dir.file("kelvara_db.sqlite");
  // Version 0 asks for a fresh creation, which collides part way with the stray index's name.
  makeFile(path, 0,
           "CREATE TABLE stray (x); CREATE INDEX idx_sessions_started_at ON stray (x);");
  {
    AppDatabase db(path);
    EXPECT_THROW(runUntilComplete(db.execute("SELECT 1")), DatabaseError);
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM sqlite_master", -1, &s, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 2);  // the stray table and its index only
  sqlite3_finalize(s);
  sqlite3_close(raw);
}

class DeleteUserRowsTest : public StoreTest {
 protected:
  void SetUp() override {
    // Three owners: u1, u2 and none, stored as NULL user_id. Each gets a task, a series, a session
    // and an attribution, but only named users get a profile, so u1 and u2 own five rows each and
    // the ownerless rows number four.
    for (const char* owner : std::array<const char*, 3>{"u1", "u2", nullptr}) {
      const SqlValue user = owner ? SqlValue(std::string(owner)) : kSqlNull;
      const std::string suffix = owner ? owner : "none";
      exec("INSERT INTO tasks (id, title, created_at, updated_at, user_id) VALUES (?, 't', 0, 0, ?)",
           {"task-" + suffix, user});
      exec("INSERT INTO task_series (id, title, repeat_type, created_at, updated_at, user_id) "
           "VALUES (?, 's', 'daily', 0, 0, ?)",
           {"series-" + suffix, user});
      exec("INSERT INTO pomodoro_sessions (id, type, started_at, duration_minutes, status, created_at, updated_at, "
           "user_id) VALUES (?, 'work', 0, 25, 'completed', 0, 0, ?)",
           {"session-" + suffix, user});
      exec("INSERT INTO session_attributions (session_id, task_id, created_at, updated_at, user_id) "
           "VALUES (?, ?, 0, 0, ?)",
           {"session-" + suffix, "task-" + suffix, user});
      if (owner) {
        exec("INSERT INTO profiles (user_id, nickname, created_at, updated_at) VALUES (?, 'n', 0, 0)", {user});
      }
    }
    exec("INSERT INTO settings (key, value) VALUES ('locale', 'en')");
  }
  // Sums the matching rows over the five user-scoped tables; IS also matches NULL for the
  // ownerless case, where = would match nothing.
  int64_t rowsOwnedBy(const char* owner) {
    int64_t total = 0;
    for (const char* table : {"tasks", "task_series", "pomodoro_sessions", "session_attributions", "profiles"}) {
      total += queryInteger(std::string("SELECT COUNT(*) FROM ") + table + " WHERE user_id IS ?",
                            {owner ? SqlValue(std::string(owner)) : kSqlNull})
                   .value_or(0);
    }
    return total;
  }
};

TEST_F(DeleteUserRowsTest, RemovesOnlyThatUsersRowsForGood) {
  await(db().deleteUserRows("u1"));
  EXPECT_EQ(rowsOwnedBy("u1"), 0);
  // u2's five rows, the four ownerless rows and the single settings row, which has no owner, all
  // survive.
  EXPECT_EQ(rowsOwnedBy("u2"), 5);
  EXPECT_EQ(rowsOwnedBy(nullptr), 4);
  EXPECT_EQ(countRows("settings"), 1);

  const int64_t before = totalChanges();
  // Deleting an unknown user changes no row, so totalChanges stays the same.
  await(db().deleteUserRows("nobody"));
  EXPECT_EQ(totalChanges(), before);
}

TEST_F(DeleteUserRowsTest, IsAllOrNothing) {
  // The temp trigger makes every profile delete fail; u1 still owning all five rows afterwards
  // shows the deletes from the other tables were undone too.
  exec("CREATE TEMP TRIGGER refuse BEFORE DELETE ON profiles BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(await(db().deleteUserRows("u1")), DatabaseError);
  EXPECT_EQ(rowsOwnedBy("u1"), 5);
}

}  // namespace
}  // namespace kelvara
