// Two installations of the program on one account against the stand-in: after any order of runs
// both homes and the backend hold the same rows, and a run costs what changed, not the week.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/glib_scheduler.h"
#include "app/base/run_loop.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/backend/realtime_client.h"
#include "app/data/local/stored_precision.h"
#include "tests/data/sync/sync_run_fixture.h"
#include "tests/data/sync/standin/standin_home.h"
#include "tests/data/sync/standin/standin_request_log.h"
#include "tests/support/backend_fixture.h"

namespace kelvara {
namespace {

using nlohmann::json;
using testing::BackendFixture;
using testing::loggedQuery;
using testing::BackendUser;
using testing::BackendUserOptions;
using testing::Home;

BackendFixture& backend() { return BackendFixture::shared(); }

// The backend's copy of todo `id`: title, done, and its stamp as stored here.
struct BackendTodo {
  std::string title;
  bool done = false;
  Instant stamp;
};
BackendTodo backendTodo(const std::string& id) {
  const json rows = backend().sql(
      "select title, is_completed::text as done, "
      "to_char(updated_at at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"') as stamp "
      "from public.tasks where id = $1::uuid",
      {id});
  if (rows.empty()) return {};
  return {rows[0].at("title").get<std::string>(), rows[0].at("done") == "true",
          fromStoredSeconds(toStoredSeconds(*parseInstantLenient(rows[0].at("stamp").get<std::string>())))};
}

// Both homes hold the backend's todo `id`, uploaded.
void expectAgree(Home& a, Home& b, const std::string& id) {
  const BackendTodo remote = backendTodo(id);
  for (Home* home : {&a, &b}) {
    SCOPED_TRACE(home == &a ? "home A" : "home B");
    const auto here = home->todo(id);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->title, remote.title);
    EXPECT_EQ(here->isCompleted, remote.done);
    EXPECT_EQ(here->updatedAt, remote.stamp);
    EXPECT_TRUE(here->syncedAt);
  }
}

class TwoHomesTest : public ::testing::Test {
 protected:
  ~TwoHomesTest() override { leave(); }

  // A new account with a session on each home.
  void freshAccount() {
    leave();
    backend().reset();
    user = backend().makeUser();
    BackendUserOptions again;
    again.existingUserId = user.id;
    a = std::make_unique<Home>(user);
    b = std::make_unique<Home>(backend().makeUser(again));
  }
  void leave() {
    b.reset();
    a.reset();
  }

  void dayPasses() {
    a->serviceTime.advance(std::chrono::hours(24));
    b->serviceTime.advance(std::chrono::hours(24));
  }

  BackendUser user;
  std::unique_ptr<Home> a, b;
};

TEST_F(TwoHomesTest, EditsOfOneTodoWithinOneSecondSettleOnBothHomesAndTheBackendInEitherOrder) {
  struct Case {
    const char* name;
    bool aFirst;  // which home syncs first after the edits
    bool tick;    // the first home ticks the todo done and un-ticks it within that second
  };
  const Case cases[] = {
      {"both retitle it, A syncs first", true, false},
      {"both retitle it, B syncs first", false, false},
      {"A ticks and un-ticks it while B holds the ticked version", true, true},
      {"B ticks and un-ticks it while A holds the ticked version", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshAccount();
    Home& first = c.aFirst ? *a : *b;
    Home& second = c.aFirst ? *b : *a;

    const std::string id = a->create("Start");
    a->sync();
    b->sync();
    ASSERT_TRUE(b->todo(id));
    const Instant second0 = fromStoredSeconds(toStoredSeconds(a->time.now())) + std::chrono::seconds(10);
    if (c.tick) {
      first.time.setNow(second0 + Micros(100000));
      first.await(first.tasks->complete(id));
      first.sync();
      second.sync();
      ASSERT_TRUE(second.todo(id)->isCompleted);
      first.time.setNow(second0 + Micros(600000));
      first.await(first.tasks->uncomplete(id));
      first.sync();
    } else {
      first.time.setNow(second0 + Micros(200000));
      first.retitle(id, "From first");
      second.time.setNow(second0 + Micros(700000));
      second.retitle(id, "From second");
      first.sync();
      second.sync();
    }
    for (int round = 0; round < 2; ++round) {
      a->sync();
      b->sync();
    }
    const BackendTodo remote = backendTodo(id);
    if (c.tick) {
      EXPECT_FALSE(remote.done);
    } else {
      // The second upload replaced the first one's row of the same second.
      EXPECT_EQ(remote.title, "From second");
    }
    expectAgree(*a, *b, id);
    // And so after the daily re-read.
    dayPasses();
    a->sync();
    b->sync();
    expectAgree(*a, *b, id);
  }
}

// 2,000 todos edited over the last three days by one active user with a second device.
void seedBusyWeek(const std::string& userId) {
  backend().sql(R"(insert into public.tasks (id, user_id, title, sort_order, created_at, updated_at)
                   select gen_random_uuid(), $1::uuid, 'Todo ' || n, n, now() - interval '4 days',
                          date_trunc('second', now()) - interval '3 days' + (n * interval '2 minutes')
                   from generate_series(1, 2000) as n)",
                {userId});
}

// The other home is offline a while and edits todos; this one edits too and keeps syncing on
// writes with its feed up; then the other comes back.
TEST_F(TwoHomesTest, AWriteWithTheFeedUpReadsOnlyPastTheCursorAndHomesKeptApartAWhileAgreeAfter) {
  for (const bool aOffline : {true, false}) {
    SCOPED_TRACE(aOffline ? "A offline" : "B offline");
    freshAccount();
    Home& away = aOffline ? *a : *b;
    Home& here = aOffline ? *b : *a;
    seedBusyWeek(user.id);
    ASSERT_TRUE(away.startFeed());
    ASSERT_TRUE(here.startFeed());
    away.sync();
    here.sync();
    const json some = backend().sql("select id::text as id from public.tasks order by sort_order limit 3");
    const std::string shared = some[0].at("id").get<std::string>();
    const std::string mine = some[1].at("id").get<std::string>();
    const std::string theirs = some[2].at("id").get<std::string>();

    away.service->stopRealtime();
    away.retitle(shared, "Away");
    away.retitle(theirs, "Away only");
    // This home's own write: its run reads only what came after its cursor.
    here.time.advance(std::chrono::seconds(5));
    here.retitle(shared, "Here");
    here.retitle(mine, "Here only");
    const size_t before = backend().requests().size();
    EXPECT_EQ(here.sync().message, "Synced 2 todo(s), 0 pomodoro(s)");
    const auto reads = testing::pageReadsFrom("tasks", before);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_NE(loggedQuery(reads[0], "or"), "") << reads[0].dump();
    EXPECT_EQ(loggedQuery(reads[0], "updated_at"), "") << "no read-back: " << reads[0].dump();

    // Back online: the first run reads back; the other home's feed brings its uploads.
    ASSERT_TRUE(away.startFeed());
    away.sync();
    ASSERT_TRUE(BackendFixture::runUntil([&] { return here.todo(theirs)->title == "Away only"; }));
    const std::string typed = here.create("Typed");
    const size_t beforeTyped = backend().requests().size();
    EXPECT_EQ(here.sync().message, "Synced 1 todo(s), 0 pomodoro(s)");
    EXPECT_LE(testing::pageReadsFrom("tasks", beforeTyped).size(), 2u);
    ASSERT_TRUE(BackendFixture::runUntil([&] { return away.todo(typed).has_value(); }));
    away.sync();
    here.sync();
    for (const auto& id : {shared, mine, theirs, typed}) {
      SCOPED_TRACE(id);
      expectAgree(*a, *b, id);
    }
    EXPECT_EQ(backendTodo(shared).title, "Here");  // edited later
    const json all = backend().sql("select id::text as id, title from public.tasks");
    ASSERT_EQ(all.size(), 2001u);
    int apart = 0;
    for (const auto& row : all) {
      for (Home* home : {a.get(), b.get()}) {
        const auto local = home->todo(row.at("id"));
        if (!local || local->title != row.at("title")) ++apart;
      }
    }
    EXPECT_EQ(apart, 0);
  }
}

}  // namespace
}  // namespace kelvara
