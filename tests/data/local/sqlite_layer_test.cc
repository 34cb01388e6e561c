/*
 * Tests the SQLite layer beneath the DAOs. AppDatabase queues statements and run/transaction
 * bodies and carries them out off the main loop's thread, in issue order. Each result comes back
 * as a Task, which the fixture's await, detach plus g_main_context_iteration, or runUntilComplete
 * drive to the end. A body receives the Connection and works on it synchronously. Committed writes
 * are announced as table sets to onTablesChanged listeners on the main loop, close() drains the
 * queue within a time limit, and the last tests inspect Connection's cache of prepared statements
 * through raw sqlite3 calls.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <set>
#include <memory>
#include <glib.h>
#include <string>
#include <vector>

#include "app/data/local/app_database.h"
#include "app/data/local/await_inline.h"
#include "tests/support/store_fixture.h"

namespace kelvara {
namespace {

using testing::StoreTest;
using testing::TempDir;

class SqliteLayerTest : public StoreTest {
 protected:
  // A TEMP table exists only in the connection that made it, which gives these tests a scratch
  // table; NOT NULL on body gives the constraint tests something to break.
  void SetUp() override { exec("CREATE TEMP TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL)"); }
};

TEST_F(SqliteLayerTest, ValuesAreBoundNeverSpliced) {
  const std::string hostile = "x'); DROP TABLE tasks; --";
  // Bound as a parameter, the text is stored exactly as given, and the tasks table still counts 0
  // rows afterwards.
  exec("INSERT INTO notes (body) VALUES (?)", {hostile});
  EXPECT_EQ(queryText("SELECT body FROM notes"), hostile);
  EXPECT_EQ(countRows("tasks"), 0);
}

TEST_F(SqliteLayerTest, OnlyOneStatementAtATime) {
  // Two statements in one string are refused outright; the count below shows that not even the
  // first ran.
  EXPECT_THROW(exec("INSERT INTO notes (body) VALUES ('a'); INSERT INTO notes (body) VALUES ('b')"),
               DatabaseError);
  EXPECT_EQ(countRows("notes"), 0);
  // Trailing whitespace after the semicolon of a single statement is accepted.
  exec("INSERT INTO notes (body) VALUES ('a');  ");
  EXPECT_EQ(countRows("notes"), 1);
}

TEST_F(SqliteLayerTest, SqliteRefusalsAreConstraintErrors) {
  exec("INSERT INTO notes (id, body) VALUES (1, 'a')");
  // A duplicate primary key and a missing NOT NULL value both come back as ConstraintError.
  EXPECT_THROW(exec("INSERT INTO notes (id, body) VALUES (1, 'b')"), ConstraintError);
  EXPECT_THROW(exec("INSERT INTO notes (id) VALUES (2)"), ConstraintError);
  try {
    exec("INSERT INTO notes (id) VALUES (3)");
    FAIL() << "no error";
  } catch (const ConstraintError& e) {
    // The extended result code is kept, and the message names the column.
    EXPECT_EQ(e.sqliteCode(), SQLITE_CONSTRAINT_NOTNULL);
    EXPECT_NE(std::string(e.what()).find("notes.body"), std::string::npos) << e.what();
  }
  // A missing table raises DatabaseError.
  EXPECT_THROW(exec("SELECT * FROM no_such_table"), DatabaseError);
}

TEST_F(SqliteLayerTest, FailedTransactionLeavesNothingWritten) {
  auto body = [](Connection& c) {
    c.execute("INSERT INTO notes (id, body) VALUES (1, 'kept?')");
    // Same id as the line before: the primary key refuses it, and the first insert is rolled back
    // with it.
    c.execute("INSERT INTO notes (id, body) VALUES (1, 'duplicate')");
  };
  EXPECT_THROW(await(db().transaction(body)), ConstraintError);
  EXPECT_EQ(countRows("notes"), 0);
  // transaction runs its body inside a transaction; run does not.
  EXPECT_EQ(await(db().transaction([](Connection& c) { return c.inTransaction(); })), true);
  EXPECT_EQ(await(db().run([](Connection& c) { return c.inTransaction(); })), false);
}

TEST_F(SqliteLayerTest, NestedTransactionIsASavepoint) {
  await(db().transaction([](Connection& c) {
    c.execute("INSERT INTO notes (body) VALUES ('outer')");
    try {
      // A transaction opened inside another one rolls back only its own work when it throws, and
      // the outer one goes on.
      c.transaction([&] {
        c.execute("INSERT INTO notes (body) VALUES ('inner')");
        throw std::runtime_error("inner fails");
      });
    } catch (const std::runtime_error&) {
    }
    c.transaction([&] { c.execute("INSERT INTO notes (body) VALUES ('second inner')"); });
  }));
  // Two rows: "outer" and "second inner"; "inner" was undone on its own.
  EXPECT_EQ(countRows("notes"), 2);
  EXPECT_EQ(queryText("SELECT group_concat(body, '|') FROM (SELECT body FROM notes ORDER BY id)"),
            "outer|second inner");
}

TEST_F(SqliteLayerTest, CallsInsideATransactionRunInline) {
  auto failing = [this](Connection&) {
    // Inside a transaction body, db() calls awaited with awaitInline run at once on the same
    // connection.
    awaitInline(db().execute("INSERT INTO notes (body) VALUES ('first')"));
    // The count sees the uncommitted first row, so the call ran within the transaction.
    EXPECT_EQ(awaitInline(db().run([](Connection& c) { return selectInteger(c, "SELECT COUNT(*) FROM notes"); })), 1);
    // NULL into body fails the transaction and undoes the earlier insert as well.
    awaitInline(db().execute("INSERT INTO notes (body) VALUES (NULL)"));
  };
  EXPECT_THROW(await(db().transaction(failing)), ConstraintError);
  EXPECT_EQ(countRows("notes"), 0);
}

TEST_F(SqliteLayerTest, AwaitInlineRefusesATaskThatWaits) {
  TempDir other;
  AppDatabase second(other.file("other.sqlite"));
  // A task on another database cannot be finished inline here; awaitInline raises logic_error
  // instead of blocking.
  auto body = [&](Connection&) { awaitInline(second.execute("SELECT 1")); };
  EXPECT_THROW(await(db().transaction(body)), std::logic_error);
  settle();
  second.close();
}

TEST_F(SqliteLayerTest, TheMainLoopRunsWhileAStatementIsWaitedFor) {
  // The statement waits for a gate that only the main loop opens: a blocked loop would hang here.
  std::promise<void> gate;
  // Shared so that the copy captured by the body can wait on it.
  auto opened = gate.get_future().share();
  // The idle source fires only when the main loop iterates; it opens the gate, which lets the body
  // return 7.
  g_idle_add(
      [](gpointer data) -> gboolean {
        static_cast<std::promise<void>*>(data)->set_value();
        return G_SOURCE_REMOVE;
      },
      &gate);
  EXPECT_EQ(await(db().run([opened](Connection&) {
              opened.wait();
              return 7;
            })),
            7);
}

TEST_F(SqliteLayerTest, StatementsRunInTheOrderIssued) {
  std::vector<int> order;
  bool done = false;
  for (int i = 0; i < 20; ++i) {
    // Each coroutine inserts its number and records it once the insert completes; they are
    // detached, so the loop below drives them.
    detach([](AppDatabase& d, int n, std::vector<int>& seen, bool& last) -> Task<void> {
      std::vector<SqlValue> params{SqlValue(std::to_string(n))};
      co_await d.execute("INSERT INTO notes (body) VALUES (?)", std::move(params));
      seen.push_back(n);
      // The last one issued sets done; the checks below show it also finished last.
      if (n == 19) last = true;
    }(db(), i, order, done));
  }
  while (!done) g_main_context_iteration(nullptr, TRUE);
  // Row ids follow issue order, and so does the order in which the coroutines resumed.
  EXPECT_EQ(queryText("SELECT group_concat(body, ',') FROM (SELECT body FROM notes ORDER BY id)"),
            "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19");
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(SqliteLayerTest, CloseRunsWhatIsQueuedThenRefusesStatements) {
  bool finished = false;
  detach([](AppDatabase& d, bool& f) -> Task<void> {
    // Queued before close() and still written: the reopened database counts one task.
    co_await d.execute("INSERT INTO tasks (id, title, created_at, updated_at) VALUES ('a', 'queued', 0, 0)");
    f = true;
  }(db(), finished));
  db().close();
  // isClosed turns true at once, before the queued insert has reported back.
  EXPECT_TRUE(db().isClosed());
  while (!finished) g_main_context_iteration(nullptr, TRUE);
  // Statements issued after close raise DatabaseClosedError.
  EXPECT_THROW(exec("SELECT 1"), DatabaseClosedError);
  db().close();  // a second close is harmless

  AppDatabase reopened(dbPath());
  EXPECT_EQ(await(reopened.run([](Connection& c) { return selectInteger(c, "SELECT COUNT(*) FROM tasks"); })), 1);
}

// Runs `operation` and notes whether it raised.
Task<void> noteFailure(Task<int64_t> operation, std::shared_ptr<int> ended) {
  // ended stays 0 until the operation finishes, then becomes 1 on success and 2 on a
  // DatabaseError. The shared_ptr keeps it alive for the detached coroutine.
  try {
    co_await std::move(operation);
    *ended = 1;
  } catch (const DatabaseError&) {
    *ended = 2;
  }
}

// A query that never ends, and a statement queued behind it: close() stops waiting after its
// limit, the query is interrupted and the queued statement refused.
TEST_F(SqliteLayerTest, CloseWaitsForTheQueueNoLongerThanItsLimit) {
  exec("SELECT 1");  // the file is open
  auto endless = std::make_shared<int>(0);
  auto queued = std::make_shared<int>(0);
  // A recursive CTE with no stopping condition never finishes, so only an interruption can end it.
  auto forEver = [](Connection& c) {
    return selectInteger(c, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n")
        .value_or(0);
  };
  detach(noteFailure(db().run(forEver), endless), "endless");
  // Queued behind the endless query, so it cannot start before close().
  detach(noteFailure(db().execute("INSERT INTO settings (key, value) VALUES ('k', 'v')"), queued), "queued");
  db().close(std::chrono::milliseconds(200));
  EXPECT_TRUE(db().isClosed());
  while (*endless == 0 || *queued == 0) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(*endless, 2) << "interrupted";
  EXPECT_EQ(*queued, 2) << "refused";
  AppDatabase reopened(dbPath());
  // Zero rows: the refused insert never reached the file.
  EXPECT_EQ(await(reopened.run([](Connection& c) { return selectInteger(c, "SELECT COUNT(*) FROM settings"); })), 0);
}

TEST_F(SqliteLayerTest, CommittedWritesAreAnnouncedAfterwardsOnTheMainLoop) {
  std::vector<TableSet> notices;
  auto subscription = db().onTablesChanged([&](const TableSet& tables) { notices.push_back(tables); });
  // Notices left over from earlier writes are let through and then dropped before counting.
  settle();
  notices.clear();

  bool announcedInside = false;
  await(db().transaction([&](Connection& c) {
    c.execute("INSERT INTO tasks (id, title, created_at, updated_at) VALUES ('a', 't', 0, 0)");
    c.execute("INSERT INTO settings (key, value) VALUES ('k', 'v')");
    // Records whether any notice arrived while the body was still running.
    announcedInside = !notices.empty();
  }));
  settle();
  EXPECT_FALSE(announcedInside);
  ASSERT_EQ(notices.size(), 1u);
  // One notice for the whole commit, naming both tables written.
  EXPECT_EQ(notices[0], (TableSet{"settings", "tasks"}));

  notices.clear();
  EXPECT_THROW(await(db().transaction([](Connection& c) {
                 c.execute("UPDATE tasks SET title = 'u'");
                 throw std::runtime_error("abandon");
               })),
               std::runtime_error);
  // A read writes nothing, so it announces nothing either.
  exec("SELECT * FROM tasks");
  settle();
  // The rolled-back update produced no notice.
  EXPECT_TRUE(notices.empty());

  // A whole-table delete counts too (SQLite's update hook would miss it).
  exec("DELETE FROM tasks");
  settle();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], TableSet{"tasks"});
}

TEST_F(SqliteLayerTest, ASecondObjectOnTheSameFileWaitsForTheLock) {
  auto second = openAnother();
  await(second->run([](Connection&) {}));  // opened; the schema exists

  std::promise<void> inside, gate;
  auto gateOpen = gate.get_future().share();
  bool firstDone = false, secondDone = false;
  detach([](AppDatabase& d, std::promise<void>& in, std::shared_future<void> g, bool& done) -> Task<void> {
    // The body writes, signals that the write is in, and then holds its transaction open until the
    // gate opens.
    auto work = [&in, g](Connection& c) {
      c.execute("INSERT INTO settings (key, value) VALUES ('first', '1')");
      in.set_value();
      g.wait();
    };
    co_await d.transaction(std::move(work));
    done = true;
  }(db(), inside, gateOpen, firstDone));
  // Blocks until the first transaction holds its write, so the second insert runs into the lock.
  inside.get_future().wait();
  detach([](AppDatabase& d, bool& done) -> Task<void> {
    co_await d.execute("INSERT INTO settings (key, value) VALUES ('second', '2')");
    done = true;
  }(*second, secondDone));
  // Give the second writer a moment to run into the lock; it must wait, not fail.
  g_timeout_add(100, [](gpointer data) -> gboolean {
    static_cast<std::promise<void>*>(data)->set_value();
    return G_SOURCE_REMOVE;
  }, &gate);
  while (!firstDone || !secondDone) g_main_context_iteration(nullptr, TRUE);
  // Both writes landed: the second waited for the first to commit.
  EXPECT_EQ(countRows("settings"), 2);
  second->close();
}

TEST_F(SqliteLayerTest, TheDataVersionMovesWithEveryChangeOfTheFileWhoeverMadeIt) {
  auto version = [this] { return await(db().run([](Connection& c) { return c.dataVersion(); })); };
  const uint32_t start = version();
  EXPECT_EQ(queryInteger("SELECT count(*) FROM tasks"), 0);
  EXPECT_EQ(version(), start) << "a read changed it";

  exec("INSERT INTO settings (key, value) VALUES ('mine', '1')");
  const uint32_t afterOwnWrite = version();
  // The value changes after this connection's own commit.
  EXPECT_NE(afterOwnWrite, start);

  auto second = openAnother();
  await(second->execute("INSERT INTO settings (key, value) VALUES ('theirs', '2')"));
  EXPECT_NE(version(), afterOwnWrite) << "another connection's commit went unseen";
  second->close();
}

TEST_F(SqliteLayerTest, SqliteTemporaryDirectoryIsTheUsersOne) {
  exec("SELECT 1");
  // After the first statement, SQLite's global temp directory is set and matches GLib's temp dir.
  ASSERT_NE(sqlite3_temp_directory, nullptr);
  EXPECT_STREQ(sqlite3_temp_directory, g_get_tmp_dir());
}

TEST(SqliteOpening, AFileThatIsNotADatabaseFailsEveryStatementAndStaysAsItWas) {
  TempDir dir;
  const std::string path = dir.file("kelvara_db.sqlite");
  // -1 tells GLib to take the string's own length.
  g_file_set_contents(path.c_str(), "this is not a database, just some text that fills a page", -1, nullptr);
  const std::string before = testing::readFileBytes(path);
  AppDatabase db(path);
  // Every statement fails, not only the first.
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(runUntilComplete(db.execute("SELECT 1")), DatabaseError);
  }
  db.close();
  // The file's bytes are unchanged after close.
  EXPECT_EQ(testing::readFileBytes(path), before);
}

TEST(SqliteOpening, AMissingFolderIsAnOpeningError) {
  TempDir dir;
  // Constructing does not fail; the missing folder is reported by the first statement.
  AppDatabase db(dir.file("missing/kelvara_db.sqlite"));
  EXPECT_THROW(runUntilComplete(db.execute("SELECT 1")), DatabaseError);
}


// The connection's cache of prepared statements, on two connections of one file.
class StatementCacheTest : public ::testing::Test {
 protected:
  // How often a statement ran before: a statement from the cache has run, a new one has not.
  static int timesRun(const Statement& statement) {
    // SQLITE_STMTSTATUS_RUN counts completed runs; the last argument 0 reads the counter without
    // resetting it.
    return sqlite3_stmt_status(statement.handle(), SQLITE_STMTSTATUS_RUN, 0);
  }

  // Members initialize in declaration order, so path can use dir and connection can use path.
  TempDir dir;
  std::string path = dir.file("cache.sqlite");
  Connection connection{path};
};

TEST_F(StatementCacheTest, AStatementReusedAfterAnotherConnectionRebuiltItsTableReadsTheNewTable) {
  connection.execute("CREATE TABLE t (a TEXT, b TEXT)");
  connection.execute("INSERT INTO t (a, b) VALUES ('A', 'B')");
  const std::string select = "SELECT a, b FROM t";
  const std::string insert = "INSERT INTO t (a, b) VALUES (?, ?)";
  {
    Statement statement = connection.prepare(select);
    // Stepped once, then returned to the cache when the block ends.
    ASSERT_TRUE(statement.step());
  }
  connection.execute(insert, {std::string("A2"), std::string("B2")});
  // Drains the changed-table set, so the later check sees only the cached insert's table.
  connection.takeChangedTables();

  // The other connection rebuilds the table with another column order and one more column.
  Connection other(path);
  // The rebuilt t has columns c, b, a; the old order a, b is gone.
  other.execute("CREATE TABLE t_new (c TEXT, b TEXT, a TEXT)");
  other.execute("INSERT INTO t_new (c, b, a) SELECT 'C', b, a FROM t");
  other.execute("DROP TABLE t");
  other.execute("ALTER TABLE t_new RENAME TO t");

  Statement statement = connection.prepare(select);
  // The statement came from the cache, yet the loop below still reads a and b by name from the
  // rebuilt table.
  EXPECT_GT(timesRun(statement), 0);
  std::vector<std::string> read;
  while (statement.step()) read.push_back(statement.text(0) + statement.text(1));
  EXPECT_EQ(read, (std::vector<std::string>{"AB", "A2B2"}));

  // A cached write still writes, and still names its table.
  EXPECT_EQ(connection.execute(insert, {std::string("A3"), std::string("B3")}), 1);
  EXPECT_EQ(connection.takeChangedTables(), TableSet{"t"});
  Statement check = other.prepare("SELECT c FROM t WHERE a = 'A3'");
  ASSERT_TRUE(check.step());
  // c was not named by the insert, so it is NULL for the new row.
  EXPECT_TRUE(check.isNull(0));
}

TEST_F(StatementCacheTest, TwoLiveStatementsOfOneTextRunApartAndBothAreKept) {
  connection.execute("CREATE TABLE t (n INTEGER)");
  for (int n = 1; n <= 3; ++n) connection.execute("INSERT INTO t (n) VALUES (?)", {int64_t{n}});
  const std::string select = "SELECT n FROM t WHERE n >= ? ORDER BY n";
  std::set<sqlite3_stmt*> handles;
  {
    Statement outer = connection.prepare(select);
    outer.bind(1, int64_t{1});
    ASSERT_TRUE(outer.step());
    Statement inner = connection.prepare(select);
    // The outer statement is still in use, so the same text gets a second handle.
    EXPECT_NE(inner.handle(), outer.handle());
    inner.bind(1, int64_t{3});
    ASSERT_TRUE(inner.step());
    EXPECT_EQ(inner.integer(0), 3);
    EXPECT_FALSE(inner.step());
    // The outer one goes on where it was, with its own value bound.
    ASSERT_TRUE(outer.step());
    // outer bound 1 and already read 1; its next row is 2, untouched by the inner bind of 3.
    EXPECT_EQ(outer.integer(0), 2);
    handles = {outer.handle(), inner.handle()};
  }
  // Both went back, reset and unbound: two more live ones are those two.
  Statement first = connection.prepare(select);
  Statement second = connection.prepare(select);
  // The two handles returned when the block ended are handed out again.
  EXPECT_EQ((std::set<sqlite3_stmt*>{first.handle(), second.handle()}), handles);
  EXPECT_GT(timesRun(first), 0);
  EXPECT_GT(timesRun(second), 0);
  EXPECT_FALSE(first.step()) << "a bound value was left behind: NULL matches no row";
}

TEST_F(StatementCacheTest, AFullCacheMakesRoomForTheStatementsInUse) {
  connection.execute("CREATE TABLE t (n INTEGER)");
  const std::string hot = "SELECT count(*) FROM t";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // One-off texts, more than the cache holds, run while the hot statement is in use.
    Statement statement = connection.prepare(hot);
    // From the second round on, the hot statement comes from the cache and has run before.
    if (round > 0) EXPECT_GT(timesRun(statement), 0);
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.integer(0), 0);
    // The texts differ per round: round 1 runs SELECT 1000 through SELECT 1299.
    for (int n = 0; n < 300; ++n) connection.execute("SELECT " + std::to_string(round * 1000 + n) + " FROM t");
  }
  // The connection holds a bounded number of statements, however many texts it ran.
  int open = 0;
  // Walks every prepared statement SQLite still holds for this connection.
  for (sqlite3_stmt* s = sqlite3_next_stmt(connection.handle(), nullptr); s;
       s = sqlite3_next_stmt(connection.handle(), s)) {
    ++open;
  }
  // 900 texts ran, yet at most 300 statements stay open.
  EXPECT_LE(open, 300);
}

}  // namespace
}  // namespace kelvara
