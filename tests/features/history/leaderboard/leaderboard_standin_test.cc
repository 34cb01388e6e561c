/*
 * Runs LeaderboardStore against the shared BackendFixture server through a real SupabaseService
 * sign-in. It checks the four procedure calls and their parameters, the five-minute cache, how a
 * backend error is passed on, and the refusal when there is no session. Each test resets the
 * fixture, signs in with a made user's callback fragment, seeds procedure replies with setRpcRows
 * and inspects the recorded rpcCalls.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "app/base/run_loop.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/sync/supabase_service.h"
#include "app/features/history/leaderboard/leaderboard_store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/fake_time.h"
#include "tests/support/temp_dir.h"

namespace kelvara {
namespace {

using nlohmann::json;
using testing::BackendFault;
using testing::BackendFixture;

BackendFixture& backend() { return BackendFixture::shared(); }

// The board over a real backend client signed in at the stand-in.
class LeaderboardStandinTest : public ::testing::Test {
 protected:
  // The fixture is shared across tests, so it is reset first to drop rows, faults and calls left
  // by earlier tests.
  LeaderboardStandinTest() {
    backend().reset();
    time->setNow(SystemClock().now());  // the stand-in stamps its tokens with the real time
    supabase = std::make_unique<SupabaseService>(SupabaseConfig{
        backend().url(), backend().anonKey(), dir.file("auth_session.json"), time.get(), time.get()});
    // init must finish before the store is built, because the store's backend factory reads
    // supabase->client().
    runUntilComplete(supabase->init());
    // The store obtains its backend through this lambda, so it sees the client as it is when the
    // lambda runs, including any later sign-in.
    store = LeaderboardStore::create([this] { return leaderboardBackendOf(supabase->client()); },
                                     time);
  }

  void signIn(const testing::BackendUser& user) {
    runUntilComplete(supabase->client()->signInWithFragment(user.callbackFragment));
  }

  testing::TempDir dir;
  // time is declared before supabase, so it outlives the raw time.get() pointers that supabase
  // holds.
  std::shared_ptr<testing::FakeTime> time = std::make_shared<testing::FakeTime>(Instant{});
  std::unique_ptr<SupabaseService> supabase;
  std::shared_ptr<LeaderboardStore> store;
};

TEST_F(LeaderboardStandinTest, TheFourRepliesOfAUserAreGroupedFromOneCallEach) {
  const auto user = backend().makeUser();
  signIn(user);
  // The first row sends its average as the string "4.29" and the second has a null nickname; both
  // are checked below.
  backend().setRpcRows("leaderboard_top", json::parse(R"([
    {"window_kind":"week","rank":1,"user_id":")" + user.id + R"(","nickname":"Me","country":"NP","pomodoros":30,"avg_per_day":"4.29"},
    {"window_kind":"week","rank":2,"user_id":"other","nickname":null,"country":null,"pomodoros":3,"avg_per_day":0.43}])"));
  backend().setRpcRows("leaderboard_meta", json::parse(
      R"([{"window_kind":"week","total_users":2,"my_user_id":")" + user.id + R"(","my_rank":1,"my_pomodoros":30}])"));
  backend().setRpcRows("pomodoro_distribution", json::parse(
      R"([{"window_kind":"week","pomodoros":3,"user_count":1},{"window_kind":"week","pomodoros":30,"user_count":1}])"));
  backend().setRpcRows("top_countries", json::parse(
      R"([{"window_kind":"week","country":"NP","user_count":1,"total_pomodoros":30,"avg_pomodoros":30}])"));

  auto snapshot = runUntilComplete(store->load());
  ASSERT_EQ(snapshot.rowsByWindow.at("week").size(), 2u);
  EXPECT_EQ(snapshot.rowsByWindow.at("week")[0].userId, user.id);
  EXPECT_DOUBLE_EQ(snapshot.rowsByWindow.at("week")[0].avgPerDay, 4.29);
  EXPECT_EQ(snapshot.rowsByWindow.at("week")[1].nickname, "");
  EXPECT_EQ(snapshot.metaByWindow.at("week"), (LeaderboardMeta{2, 1, 30}));
  EXPECT_EQ(snapshot.distributionByWindow.at("week").size(), 2u);
  EXPECT_EQ(snapshot.countriesByWindow.at("week").at(0).country, "NP");

  // Each of the four calls carries the signed-in user's id and the zone offset in minutes.
  auto calls = backend().rpcCalls();
  ASSERT_EQ(calls.size(), 4u);
  std::set<std::string> names;
  for (const auto& call : calls) {
    names.insert(call.at("fn").get<std::string>());
    EXPECT_EQ(call.at("user_id"), user.id);
    EXPECT_EQ(call.at("tz_offset_minutes"), 0);  // the tests run with TZ=UTC
  }
  EXPECT_EQ(names, (std::set<std::string>{"leaderboard_top", "leaderboard_meta",
                                          "pomodoro_distribution", "top_countries"}));

  // Within five minutes the backend is not asked again.
  runUntilComplete(store->load());
  EXPECT_EQ(backend().rpcCalls().size(), 4u);
}

// A 500 reply on one procedure fails the whole load, and the server's status and message reach the
// caller as BackendError.
TEST_F(LeaderboardStandinTest, ARefusedProcedureFailsTheFetchWithTheBackendsError) {
  signIn(backend().makeUser());
  BackendFault fault;
  fault.pathPattern = "/rest/v1/rpc/top_countries";
  fault.status = 500;
  fault.body = R"({"message":"countries are down"})";
  backend().fault(fault);
  try {
    runUntilComplete(store->load());
    FAIL() << "the fetch succeeded";
  } catch (const BackendError& error) {
    EXPECT_EQ(error.status(), 500);
    EXPECT_EQ(error.message(), "countries are down");
  }
  // A failed load leaves no cached snapshot.
  EXPECT_FALSE(store->cached());
}

TEST_F(LeaderboardStandinTest, WithoutASessionNothingIsSent) {
  // Without a session the load throws LeaderboardUnavailable before any procedure is called.
  EXPECT_THROW(runUntilComplete(store->load()), LeaderboardUnavailable);
  EXPECT_TRUE(backend().rpcCalls().empty());
}

}  // namespace
}  // namespace kelvara
