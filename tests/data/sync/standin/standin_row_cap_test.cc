#include <gtest/gtest.h>

#include <string>

#include "app/base/run_loop.h"
#include "app/data/backend/backend_client.h"
#include "tests/data/sync/sync_run_fixture.h"
#include "tests/support/backend_fixture.h"

namespace kelvara {
namespace {

using testing::BackendFixture;
using testing::BackendUser;

// A backend set to answer at most 500 rows per read, below the hosted 1,000, as a self-hosted
// one may be.
BackendFixture& capped() {
  static BackendFixture fixture(testing::BackendOptions{.maxRows = 500});
  return fixture;
}

class StandinRowCapTest : public testing::SyncServiceTest {
 protected:
  StandinRowCapTest() {
    capped().reset();
    time.setNow(SystemClock().now());
    serviceTime.setNow(time.now());
    startSync(backendConfig(capped().url(), capped().anonKey()), serviceTime);
    user = capped().makeUser();
    runUntilComplete(supabase->client()->signInWithFragment(user.callbackFragment));
  }
  ~StandinRowCapTest() override { stopSync(); }

  // 1,700 todos from `from`, the first 1,200 sharing its stamp, the rest a second apart after it.
  void seedTodos(const std::string& prefix, const std::string& from) {
    capped().sql(R"(insert into public.tasks (id, user_id, title, sort_order, created_at, updated_at)
                    select md5($3::text || n)::uuid, $1::uuid, 'Todo ' || n, n, $2::timestamptz,
                           $2::timestamptz + (greatest(n - 1200, 0) || ' seconds')::interval
                    from generate_series(1, 1700) as n)",
                 {user.id, from, prefix});
  }

  testing::FakeTime serviceTime{SystemClock().now()};
  BackendUser user;
};

TEST_F(StandinRowCapTest, EveryRowArrivesUnderARowCapBelowAPageAndSoDoesTheDailyReRead) {
  seedTodos("a", "2026-02-01T08:00:00Z");
  EXPECT_EQ(runUntilComplete(service->syncNow()).message, "Synced 1700 todo(s), 0 pomodoro(s)");
  EXPECT_EQ(countRows("tasks"), 1700);

  // Another device uploads 1,700 more, stamped long before the cursor: the daily re-read brings them.
  seedTodos("b", "2025-11-01T08:00:00Z");
  EXPECT_EQ(runUntilComplete(service->syncNow()).message, "Up to date");
  serviceTime.advance(std::chrono::hours(24));
  EXPECT_EQ(runUntilComplete(service->syncNow()).message, "Synced 1700 todo(s), 0 pomodoro(s)");
  EXPECT_EQ(countRows("tasks"), 3400);
}

}  // namespace
}  // namespace kelvara
