/*
 * Checks that each screen-facing read in TaskDao, PomodoroDao and SessionAttributionDao is
 * answered through an index and never by a full table scan. A statement trace installed on the
 * connection records the SQL text of every statement a call runs; planOf then replays that text
 * under EXPLAIN QUERY PLAN and joins the detail column. Each case names the index its plan must
 * mention, and no plan may scan tasks, pomodoro_sessions or session_attributions.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/data/local/pomodoro_dao.h"
#include "app/data/local/session_attribution_dao.h"
#include "app/data/local/task_dao.h"
#include "tests/support/store_fixture.h"

namespace kelvara {
namespace {

using testing::StoreTest;

// Records the text of every statement the connection runs.
struct StatementLog {
  std::mutex mutex;
  std::vector<std::string> statements;

  // Callback for SQLITE_TRACE_STMT, where the third pointer is the prepared statement and
  // sqlite3_sql gives its text; the mutex serialises this append with the clear and copy done in
  // planOf.
  static int onTrace(unsigned, void* self, void* statement, void*) {
    auto* log = static_cast<StatementLog*>(self);
    std::lock_guard lock(log->mutex);
    log->statements.emplace_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
    return 0;
  }
};

class QueryPlanTest : public StoreTest {
 public:
  void SetUp() override {
    // The trace is set inside db().run so it lands on the connection that runs the DAOs'
    // statements; TearDown removes it again with a zero mask.
    await(db().run([this](Connection& c) { sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &StatementLog::onTrace, &_log); }));
  }
  void TearDown() override {
    await(db().run([](Connection& c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); }));
  }

  // The plan of the one statement `call` ran, as EXPLAIN QUERY PLAN details joined by "; ".
  std::string planOf(const std::function<void()>& call) {
    {
      std::lock_guard lock(_log.mutex);
      _log.statements.clear();
    }
    call();
    std::vector<std::string> statements;
    {
      std::lock_guard lock(_log.mutex);
      statements = _log.statements;
    }
    // A call that runs no statement or several yields this message instead of a plan, so the index
    // check in the test fails and prints it.
    if (statements.size() != 1) return "expected one statement, saw " + std::to_string(statements.size());
    const std::string sql = statements[0];
    // The logged text still holds its ? placeholders; EXPLAIN QUERY PLAN prepares it as it stands
    // and each plan row's detail column is appended.
    return await(db().run([sql](Connection& c) {
      Statement explain = c.prepare("EXPLAIN QUERY PLAN " + sql);
      std::string plan;
      while (explain.step()) {
        if (!plan.empty()) plan += "; ";
        plan += explain.text(explain.columnIndex("detail"));
      }
      return plan;
    }));
  }

  TaskDao tasks{db(), time};
  PomodoroDao sessions{db(), time};
  SessionAttributionDao links{db(), time};
  StatementLog _log;
};

TEST_F(QueryPlanTest, ScreenReadsUseTheirIndexes) {
  // The two instants are 604800 seconds, or seven days, apart and bound both date-range reads.
  const Instant from = fromUnixSeconds(1'700'000'000), to = fromUnixSeconds(1'700'604'800);
  struct Case {
    const char* read;
    std::function<void()> call;
    const char* index;
  } cases[] = {
      {"live open todos", [&] { await(tasks.getAllActive(std::nullopt)); }, "USING INDEX idx_tasks_completed"},
      {"watched todos",
       [&] {
         bool delivered = false;
         // watchAll delivers through the GLib main context, so the loop iterates it until the
         // first result arrives; the subscription is destroyed when the lambda returns.
         auto subscription = tasks.watchAll("u1").listen([&](const auto&) { delivered = true; });
         while (!delivered) g_main_context_iteration(nullptr, TRUE);
       },
       "USING INDEX idx_tasks_deleted_at"},
      {"completed todos in a range", [&] { await(tasks.getCompletedByDateRange(from, to, std::nullopt)); },
       "USING INDEX idx_tasks_completed (is_completed=? AND completed_at>? AND completed_at<?)"},
      {"sub-todos", [&] { await(tasks.getChildren("p")); }, "USING INDEX idx_tasks_parent_id"},
      {"occurrences", [&] { await(tasks.getOccurrences("s")); }, "USING INDEX idx_tasks_series"},
      {"completed work in a range", [&] { await(sessions.getCompletedWorkByDateRange(from, to, "u1")); },
       "USING INDEX idx_sessions_started_at (started_at>? AND started_at<?)"},
      {"completed work today", [&] { await(sessions.countCompletedWorkToday(std::nullopt)); },
       "USING INDEX idx_sessions_started_at (started_at>? AND started_at<?)"},
      {"completed work overall", [&] { await(sessions.countCompletedWork(std::nullopt)); },
       "USING INDEX idx_sessions_status_type"},
      {"attributions of sessions", [&] { await(links.getForSessions({"a", "b"})); },
       "USING INDEX idx_attributions_session (session_id=? AND deleted_at=?)"},
      {"attributions of a session", [&] { await(links.getBySession("a")); }, "USING INDEX idx_attributions_session"},
      {"attributions of a todo", [&] { await(links.countLiveForTask("t")); }, "USING INDEX idx_attributions_task"},
  };
  // For every case the plan must contain its expected index and no SCAN of the three main tables;
  // a failure prints the case name and the whole plan.
  for (const auto& c : cases) {
    const std::string plan = planOf(c.call);
    EXPECT_NE(plan.find(c.index), std::string::npos) << c.read << ": " << plan;
    EXPECT_EQ(plan.find("SCAN pomodoro_sessions"), std::string::npos) << c.read << ": " << plan;
    EXPECT_EQ(plan.find("SCAN tasks"), std::string::npos) << c.read << ": " << plan;
    EXPECT_EQ(plan.find("SCAN session_attributions"), std::string::npos) << c.read << ": " << plan;
  }
}

}  // namespace
}  // namespace kelvara
