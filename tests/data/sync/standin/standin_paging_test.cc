// Walking the backend's tables against the stand-in: where a walk starts, a page that does not
// move on, a whole re-read that resumes, and when a run reads back before its cursors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/base/run_loop.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/backend/realtime_client.h"
#include "app/data/sync/table_pager.h"
#include "tests/data/sync/backend_test_support.h"
#include "tests/data/sync/sync_run_fixture.h"
#include "tests/data/sync/standin/standin_home.h"
#include "tests/data/sync/standin/standin_request_log.h"
#include "tests/support/backend_fixture.h"

namespace kelvara {
namespace {

using nlohmann::json;
using testing::BackendFault;
using testing::BackendFixture;
using testing::loggedQuery;
using testing::BackendUser;
using testing::pageReadsFrom;
using testing::spinUntil;

BackendFixture& backend() { return BackendFixture::shared(); }

// Todos 1 s apart with a fraction, from $3 (2026-02-01 08:00 when not given) on.
constexpr char kSeedTodos[] = R"(
  insert into public.tasks (id, user_id, title, sort_order, created_at, updated_at)
  select md5('t' || n)::uuid, $1::uuid, 'Todo ' || n, n, coalesce($3::timestamptz, '2026-02-01T08:00:00Z'),
         coalesce($3::timestamptz, '2026-02-01T08:00:00Z') + (n || ' seconds')::interval + interval '0.25 seconds'
  from generate_series(1, $2::int) as n)";

// The position of the `n`th seeded todo (1-based) in the walk's order.
PullCursor seededPosition(int n) {
  const json rows = backend().sql(
      "select id::text as id, to_char(updated_at at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"') as t "
      "from public.tasks order by updated_at, id offset $1::int limit 1",
      {std::to_string(n - 1)});
  return PullCursor{*parseInstantLenient(rows[0].at("t").get<std::string>()), {rows[0].at("id").get<std::string>()}};
}

// A fresh user of the stand-in, signed in on one home.
BackendUser freshUser() {
  backend().reset();
  return backend().makeUser();
}

class PagingTest : public testing::Home {
 protected:
  PagingTest() : PagingTest(freshUser()) {}
  explicit PagingTest(BackendUser made) : Home(made), user(std::move(made)) {}

  size_t joins() {
    size_t n = 0;
    for (const auto& entry : backend().requests()) n += entry.value("event", "") == "phx_join";
    return n;
  }
  bool feedJoined() { return supabase->client()->realtime()->joinedChannelCount() == 1; }

  BackendUser user;
};

TEST_F(PagingTest, AWalkStartsWhereItsReachSaysAndEndsAtAnEmptyPage) {
  backend().sql(kSeedTodos, {user.id, "2500", std::nullopt});
  const PullCursor cursor = seededPosition(2000);
  struct Case {
    const char* name;
    PullReach reach;
    std::optional<PullCursor> resumeAfter;
    size_t rows;
    size_t reads;  // pages, the empty one included
    const char* firstFilter;  // the query pair of the first read: "or", "updated_at" or none
  };
  const Case cases[] = {
      {"past the cursor", PullReach::pastCursor, std::nullopt, 500, 2, "or"},
      {"a week back from the cursor: every row here", PullReach::readBack, std::nullopt, 2500, 4, "updated_at"},
      {"whole", PullReach::whole, std::nullopt, 2500, 4, ""},
      {"whole, after where an unfinished one stopped", PullReach::whole, seededPosition(1000), 1500, 3, "or"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t rows = 0;
    std::vector<PageMarks> marks;
    TablePager::ApplyPage apply = [&](PageRows page, PageMarks saved) -> Task<int64_t> {
      if (const auto* body = std::get_if<std::string>(&page)) page = parsePage(*body, "tasks");
      rows += std::get<std::vector<json>>(page).size();
      marks.push_back(std::move(saved));
      co_return 0;
    };
    TablePager pager(supabase->client(), PagedTable{"tasks", {"id"}}, user.id);
    const size_t before = backend().requests().size();
    runUntilComplete(pager.walk(cursor, c.reach, c.resumeAfter, apply));
    const auto reads = pageReadsFrom("tasks", before);
    EXPECT_EQ(rows, c.rows);
    ASSERT_EQ(reads.size(), c.reads);
    for (const char* filter : {"or", "updated_at"}) {
      EXPECT_EQ(loggedQuery(reads[0], filter).empty(), std::string(filter) != c.firstFilter) << reads[0].dump();
    }
    // The cursor moves only forward, to the newest row; a whole walk notes where each page ended.
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.back().cursor, seededPosition(2500));
    for (const auto& mark : marks) {
      if (mark.cursor) {
        EXPECT_TRUE(cursorPast(*mark.cursor, cursor));
      }
      EXPECT_EQ(mark.wholeRead.has_value(), c.reach == PullReach::whole);
    }
  }
}

TEST_F(PagingTest, ABackendThatAnswersTheSamePageAgainEndsTheWalkAndTheRunWithAProtocolError) {
  backend().sql(kSeedTodos, {user.id, "1500", std::nullopt});
  // A backend or proxy that ignores the keyset filter: every later read answers the first page.
  const json first = backend().sql(
      "select coalesce(json_agg(t order by updated_at, id), '[]')::text as j "
      "from (select * from public.tasks order by updated_at, id limit 1000) t");
  BackendFault fault;
  fault.method = "GET";
  fault.pathPattern = "/rest/v1/tasks";
  fault.nth = 2;
  fault.times = 0;
  fault.status = 200;
  fault.body = first[0].at("j").get<std::string>();
  backend().fault(fault);

  const size_t before = backend().requests().size();
  auto run = testing::start(service->syncNow());
  // Bounded by what it asks, not by time: a walk that goes round would ask on and on.
  ASSERT_TRUE(spinUntil([&] { return run->finished || pageReadsFrom("tasks", before).size() > 20; }));
  ASSERT_TRUE(run->finished) << pageReadsFrom("tasks", before).size() << " page reads and going on";
  EXPECT_EQ(pageReadsFrom("tasks", before).size(), 2u);
  ASSERT_TRUE(run->error);
  try {
    std::rethrow_exception(run->error);
  } catch (const BackendProtocolError& error) {
    EXPECT_NE(std::string(error.what()).find("the tasks pull did not move on"), std::string::npos) << error.what();
  } catch (...) {
    ADD_FAILURE() << describeException(run->error);
  }
  // The first page stays applied, and so does its cursor.
  EXPECT_EQ(countRows("tasks"), 1000);
  EXPECT_EQ(await(settings->getString("_sync_cursor_tasks")), formatPullCursor(seededPosition(1000)));
}

TEST_F(PagingTest, ADailyReReadThatFailsPartWayResumesAfterItsLastAppliedPage) {
  backend().sql(kSeedTodos, {user.id, "3500", std::nullopt});
  sync();
  ASSERT_EQ(countRows("tasks"), 3500);
  serviceTime.advance(std::chrono::hours(24));
  BackendFault fault;
  fault.method = "GET";
  fault.pathPattern = "/rest/v1/tasks";
  fault.nth = 4;
  fault.status = 503;
  fault.body = R"({"message":"unavailable"})";
  backend().fault(fault);
  EXPECT_THROW(sync(), BackendError);

  // The next run goes on after the third page: the fourth and the empty one, not the account again.
  const size_t before = backend().requests().size();
  sync();
  const auto resumed = pageReadsFrom("tasks", before);
  ASSERT_EQ(resumed.size(), 2u);
  EXPECT_NE(loggedQuery(resumed[0], "or").find(formatUtcInstant(seededPosition(3000).stamp)), std::string::npos)
      << resumed[0].dump();
  // The whole read is done: the run after it reads from the cursor.
  const size_t after = backend().requests().size();
  sync();
  const auto next = pageReadsFrom("tasks", after);
  ASSERT_FALSE(next.empty());
  EXPECT_FALSE(loggedQuery(next[0], "or").empty() && loggedQuery(next[0], "updated_at").empty()) << next[0].dump();
  EXPECT_EQ(countRows("tasks"), 3500);
}

TEST_F(PagingTest, TheReadBackRunsOnlyWhereThisDeviceMayHaveMissedAChange) {
  // A busy week: 2,000 todos edited over the last three days.
  backend().sql(kSeedTodos, {user.id, "2000", formatUtcInstant(SystemClock().now() - std::chrono::hours(72))});
  service->startRealtime(user.id);
  ASSERT_TRUE(BackendFixture::runUntil([&] { return feedJoined(); }));
  sync();  // the first run reads every table whole
  struct Step {
    const char* name;
    std::function<void()> before;
    bool typed;  // the run follows a typed todo
    bool readsBack;
  };
  auto typeTodo = [&] { await(tasks->create("Typed")); };
  auto nothing = [] {};
  const Step steps[] = {
      {"a write with the feed joined since the last complete pull", typeTodo, true, false},
      {"the feed lost its socket and joined again",
       [&] {
         const size_t joined = joins();
         backend().dropRealtime();
         ASSERT_TRUE(BackendFixture::runUntil([&] { return joins() > joined && feedJoined(); }));
       },
       false, true},
      {"the write after that", typeTodo, true, false},
      {"an hour on: the catch-up", [&] { serviceTime.advance(std::chrono::minutes(61)); }, false, true},
      {"the write after the catch-up", typeTodo, true, false},
      {"a run with nothing new", nothing, false, false},
      {"a failed run before",
       [&] {
         BackendFault fault;
         fault.method = "GET";
         fault.pathPattern = "/rest/v1/task_series";
         fault.status = 500;
         backend().fault(fault);
         EXPECT_THROW(sync(), BackendError);
       },
       false, true},
      {"the machine slept", [&] { suspended += std::chrono::minutes(30); }, false, true},
      {"the feed left", [&] { service->stopRealtime(); }, false, true},
      {"the write after, the feed still away", typeTodo, true, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    const size_t before = backend().requests().size();
    const SyncStatus status = sync();
    const auto reads = pageReadsFrom("tasks", before);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(!loggedQuery(reads[0], "updated_at").empty(), step.readsBack) << reads[0].dump();
    // A read-back takes in the 2,000 rows of the week; a run past the cursor finds at most the
    // last run's uploads.
    if (step.readsBack) {
      EXPECT_GE(reads.size(), 3u);
    } else {
      EXPECT_LE(reads.size(), 2u);
    }
    // Rows read back unchanged are not counted; only a typed todo went up.
    EXPECT_EQ(status.message, step.typed ? "Synced 1 todo(s), 0 pomodoro(s)" : "Up to date");
  }
}

}  // namespace
}  // namespace kelvara
