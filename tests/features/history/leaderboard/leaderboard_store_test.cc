/*
 * Tests LeaderboardStore through leaderboardProvider in a ProviderContainer. RecordingBackend
 * answers in place of the network: it records each call with its parameter JSON, answers with that
 * procedure's rows from replies (or an empty array) and throws for the procedure named in failing.
 * FakeTime drives the five-minute cache age. invalidateLeaderboardCache forces a fetch, while
 * container.invalidate only recomputes the provider, which the cache may answer. The tests cover
 * refusal reasons, caching, failure handling and account switches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/providers/provider_container.h"
#include "app/base/run_loop.h"
#include "app/features/history/leaderboard/leaderboard_providers.h"
#include "app/features/history/leaderboard/leaderboard_store.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// A backend that answers each procedure with its recorded rows, or fails the named one.
class RecordingBackend final : public LeaderboardBackend {
 public:
  std::optional<std::string> currentUserId() const override { return user; }
  Subscription watchUser(std::function<void()> onChange) override {
    return userChanges.listen([onChange = std::move(onChange)] { onChange(); });
  }
  Task<json> callProcedure(std::string name, std::string paramsJson) override {
    calls.push_back(name + " " + paramsJson);
    // A procedure with no recorded rows is answered with an empty array.
    return answer(name == failing, replies.value(name, json::array()));
  }

  void signIn(std::optional<std::string> id) {
    user = std::move(id);
    // Emitting lets anything watching the user, such as the provider, recompute after the account
    // changes.
    userChanges.emit();
  }

  std::optional<std::string> user = "u1";
  std::string failing;
  json replies = json::object();
  std::vector<std::string> calls;
  EventStream<> userChanges;

 private:
  // Because answer is a coroutine, the throw happens inside the Task's body rather than in
  // callProcedure itself.
  static Task<json> answer(bool fail, json rows) {
    if (fail) throw std::runtime_error("procedure broke");
    co_return rows;
  }
};

class LeaderboardStoreTest : public ::testing::Test {
 protected:
  LeaderboardStoreTest() {
    // Only the top reply is seeded; the other three procedures answer with empty arrays.
    backend->replies["leaderboard_top"] = json::parse(
        R"([{"window_kind":"day","rank":1,"user_id":"u1","nickname":"Ann","country":"DE","pomodoros":4,"avg_per_day":4}])");
  }

  LeaderboardSnapshot load() { return runUntilComplete(container.future(leaderboardProvider)); }
  // Returns nullptr when the load succeeds, so a test can assert on the error alone.
  std::exception_ptr loadError() {
    try {
      load();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  std::shared_ptr<testing::FakeTime> time =
      std::make_shared<testing::FakeTime>(Instant(seconds(1767225600)));
  std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
  // The store's factory captures this and reads offered each time it runs, so a test can set
  // offered to null to simulate a missing backend.
  std::shared_ptr<LeaderboardBackend> offered = backend;
  std::shared_ptr<LeaderboardStore> store =
      LeaderboardStore::create([this] { return offered; }, time);
  ProviderContainer container{{leaderboardStoreProvider.overrideWithValue(store)}};
};

std::string reasonOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const LeaderboardUnavailable& unavailable) {
    return unavailable.reason();
  } catch (...) {
    return "other";
  }
}

TEST_F(LeaderboardStoreTest, WithoutABackendOrASessionNothingIsSent) {
  offered = nullptr;
  // A null backend gives "not_configured". Without a user the reason is "not_signed_in", and
  // neither case calls a procedure or fills the cache.
  EXPECT_EQ(reasonOf(loadError()), "not_configured");
  offered = backend;
  backend->user.reset();
  invalidateLeaderboardCache(container);
  EXPECT_EQ(reasonOf(loadError()), "not_signed_in");
  EXPECT_TRUE(backend->calls.empty());
  EXPECT_FALSE(store->cached());
}

TEST_F(LeaderboardStoreTest, FourProceduresAreCalledWithTheOffsetAndTheSnapshotIsKeptForFiveMinutes) {
  auto first = load();
  // FakeTime starts at a whole UTC hour, and the offset is sent as {"tz_offset_minutes":0}. The
  // calls go out in a fixed order: top, meta, distribution, countries.
  const std::string params = R"({"tz_offset_minutes":0})";
  EXPECT_EQ(backend->calls, (std::vector<std::string>{
                                "leaderboard_top " + params, "leaderboard_meta " + params,
                                "pomodoro_distribution " + params, "top_countries " + params}));
  EXPECT_EQ(first.rowsByWindow.at("day").at(0).nickname, "Ann");
  EXPECT_EQ(first.fetchedAt, time->now());

  // Recomputed without the refresh (another view's rebuild): the cache answers.
  time->jump(seconds(299));
  EXPECT_EQ(runUntilComplete(store->load()), first);
  container.invalidate(leaderboardProvider);
  EXPECT_EQ(load(), first);
  EXPECT_EQ(backend->calls.size(), 4u);

  // At exactly 300 seconds old the snapshot counts as stale, so the provider fetches again and
  // adds four calls.
  time->jump(seconds(1));
  container.invalidate(leaderboardProvider);
  EXPECT_EQ(load().fetchedAt, time->now());
  EXPECT_EQ(backend->calls.size(), 8u);

  // The refresh always asks, however young the snapshot.
  invalidateLeaderboardCache(container);
  load();
  EXPECT_EQ(backend->calls.size(), 12u);
}

TEST_F(LeaderboardStoreTest, OneFailingProcedureFailsTheFetchAndKeepsTheCache) {
  auto first = load();
  const auto calledBefore = backend->calls.size();
  // Each failing run still issues all four calls, which gives eight extra calls over the two
  // procedures.
  for (const char* procedure : {"leaderboard_meta", "top_countries"}) {
    backend->failing = procedure;
    invalidateLeaderboardCache(container);
    auto error = loadError();
    ASSERT_TRUE(error) << procedure;
    EXPECT_EQ(reasonOf(error), "other");
    // The emptied slot stays empty: nothing partial is kept.
    EXPECT_FALSE(store->cached());
    // The provider still offers the last snapshot beside its error.
    const auto& value = container.read(leaderboardProvider);
    EXPECT_TRUE(value.hasError());
    EXPECT_EQ(value.value(), first);
  }
  EXPECT_EQ(backend->calls.size(), calledBefore + 8);  // all four ran each time

  // A malformed reply fails the same way.
  backend->failing.clear();
  // A bin with a null pomodoros value fails decoding just as a thrown procedure does.
  backend->replies["pomodoro_distribution"] = json::parse(R"([{"window_kind":"day","pomodoros":null}])");
  invalidateLeaderboardCache(container);
  EXPECT_TRUE(loadError());
}

// When a fetch runs only because the snapshot is stale, the slot is not emptied first, so a
// failure leaves the earlier snapshot cached.
TEST_F(LeaderboardStoreTest, AFailedFetchLeavesAnEarlierSnapshotInTheSlot) {
  auto first = load();
  backend->failing = "leaderboard_top";
  time->jump(seconds(400));  // stale, so the provider fetches without the slot being emptied
  container.invalidate(leaderboardProvider);
  EXPECT_TRUE(loadError());
  EXPECT_EQ(store->cached(), first);
}

TEST_F(LeaderboardStoreTest, AnotherAccountIsNeverServedTheFirstOnesSnapshot) {
  auto first = load();
  EXPECT_EQ(first.userId, "u1");
  time->jump(seconds(10));
  // The second fetch happens although the snapshot is only 10 seconds old, because it belongs to
  // u1.
  backend->signIn("u2");  // the provider recomputes on its own
  auto second = load();
  EXPECT_EQ(second.userId, "u2");
  EXPECT_EQ(backend->calls.size(), 8u);
  EXPECT_EQ(container.read(leaderboardProvider).value()->userId, "u2");

  // Signing out gives "not_signed_in" without any call and without serving u2's snapshot.
  backend->signIn(std::nullopt);
  EXPECT_EQ(reasonOf(loadError()), "not_signed_in");
  EXPECT_EQ(backend->calls.size(), 8u);
}

}  // namespace
}  // namespace kelvara
