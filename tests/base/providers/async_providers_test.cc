/*
 * Checks the asynchronous providers (AsyncNotifierProvider, FutureProvider and StreamProvider) as
 * read through a ProviderContainer. Loads hands each build a Completion that the test finishes or
 * fails by index, then drains the main loop so waiting coroutines resume before the next check.
 * The tests cover keeping the previous value while reloading or after a failure, and dropping
 * results of outdated builds. They also cover futures that wait for the load under way,
 * subscriptions cancelled on rebuild and dispose, and overrides that supply a value at once.
 */
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/base/completion.h"
#include "app/base/providers/async_notifier_provider.h"
#include "app/base/providers/future_provider.h"
#include "app/base/providers/notifier_provider.h"
#include "app/base/providers/provider_container.h"
#include "app/base/providers/stream_provider.h"
#include "app/base/run_loop.h"
#include "app/base/task.h"
#include "tests/support/provider_manual_stream.h"

namespace kelvara {
namespace {

// Loads that the test finishes by hand, in any order.
class Loads {
 public:
  // Records a pending load and waits for it, so indexes follow the order in which builds started.
  Task<int> next() {
    Completion<int> load;
    _pending.push_back(load);
    co_return co_await load;
  }
  size_t started() const { return _pending.size(); }
  // at() throws for an index no build has started, so a wrong expected count fails loudly.
  void finish(size_t index, int value) {
    _pending.at(index).setValue(value);
    // Runs the queued continuations, so the provider has taken the result before finish returns.
    drainMainLoop();
  }
  void fail(size_t index, const std::string& what) {
    _pending.at(index).setError(std::make_exception_ptr(std::runtime_error(what)));
    drainMainLoop();
  }

 private:
  std::vector<Completion<int>> _pending;
};

class CountNotifier final : public AsyncNotifier<int> {
 public:
  explicit CountNotifier(Loads& loads) : _loads(loads) {}
  // Every build, whether the first or one after invalidate, starts a fresh load.
  Task<int> build(Ref) override { return _loads.next(); }
  // Sets data directly, without a load, to test a state that supersedes the build under way.
  void publish(int value) { setState(AsyncValue<int>::data(value)); }

 private:
  Loads& _loads;
};

// Catches only std::exception; the errors in these tests are all std::runtime_error.
std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

struct AsyncNotifierTest : ::testing::Test {
  Loads loads;
  // The factory runs inside each container, so containers do not share a notifier.
  const AsyncNotifierProvider<CountNotifier> count{
      "count", [this] { return std::make_shared<CountNotifier>(loads); }};
};

TEST_F(AsyncNotifierTest, KeepsItsValueWhileReloadingAndAfterAFailedReload) {
  ProviderContainer container;
  // The first read starts load 0 and returns at once in the loading state, with no value yet.
  EXPECT_TRUE(container.read(count).isLoading());
  EXPECT_EQ(container.read(count).current(), std::nullopt);

  loads.finish(0, 5);
  EXPECT_EQ(container.read(count), AsyncValue<int>::data(5));
  auto* notifier = &container.notifier(count);

  // Invalidate starts load 1 while the last value stays visible.
  container.invalidate(count);
  const auto& reloading = container.read(count);
  EXPECT_TRUE(reloading.isLoading());
  EXPECT_EQ(reloading.current(), 5);
  EXPECT_EQ(&container.notifier(count), notifier);  // built again on the same object

  loads.fail(1, "disk gone");
  const auto& failed = container.read(count);
  EXPECT_FALSE(failed.isLoading());
  EXPECT_EQ(errorText(failed.error()), "disk gone");
  // The failed reload reports its error but keeps 5 as the current value.
  EXPECT_EQ(failed.current(), 5);
}

TEST_F(AsyncNotifierTest, AFirstLoadThatFailsRaisesWhenTheCurrentValueIsTaken) {
  ProviderContainer container;
  container.read(count);
  loads.fail(0, "no table");
  // With no earlier value to fall back on, current() rethrows the load's error.
  EXPECT_THROW(container.read(count).current(), std::runtime_error);
  EXPECT_THROW(runUntilComplete(container.future(count)), std::runtime_error);
}

TEST_F(AsyncNotifierTest, APublishedStateSupersedesTheLoadUnderWay) {
  ProviderContainer container;
  std::vector<AsyncValue<int>> heard;
  auto sub = container.listen(count, [&](const AsyncValue<int>& v) { heard.push_back(v); });
  container.notifier(count).publish(9);
  // Load 0 ends after the published state, so its 5 is dropped and listeners hear only 9.
  loads.finish(0, 5);  // too late: dropped
  EXPECT_EQ(container.read(count), AsyncValue<int>::data(9));
  EXPECT_EQ(heard, (std::vector<AsyncValue<int>>{AsyncValue<int>::data(9)}));
}

TEST_F(AsyncNotifierTest, FutureWaitsForTheLoadUnderWayAndFailsOnDispose) {
  ProviderContainer container;
  container.read(count);
  loads.finish(0, 7);
  EXPECT_EQ(runUntilComplete(container.future(count)), 7);

  container.invalidate(count);
  bool done = false;
  std::optional<int> value;
  auto waitForReload = [&]() -> Task<void> {
    value = co_await container.notifier(count).future();
    done = true;
  };
  // The wait runs detached, and draining the loop shows it is still suspended on load 1.
  detach(waitForReload());
  drainMainLoop();
  EXPECT_FALSE(done);  // still reloading
  loads.finish(1, 8);
  EXPECT_TRUE(done);
  EXPECT_EQ(value, 8);

  container.invalidate(count);
  std::exception_ptr failure;
  auto waitForever = [&]() -> Task<void> {
    try {
      co_await container.future(count);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  detach(waitForever());
  // Dispose fails the waiting future with ProviderDisposedError.
  container.dispose();
  drainMainLoop();
  EXPECT_THROW(std::rethrow_exception(failure), ProviderDisposedError);
  loads.finish(2, 9);  // a load ending after the container is gone is dropped
}

TEST(FutureProvider, ReloadsOnChangeKeepingItsValueAndDropsResultsOfOlderBuilds) {
  Loads loads;
  const StateProvider<int> owner{"owner", 1};
  const FutureProvider<int> total{"total", [&](Ref ref) {
                                    ref.watch(owner);
                                    return loads.next();
                                  }};
  ProviderContainer container;
  EXPECT_TRUE(container.read(total).isLoading());
  loads.finish(0, 10);
  EXPECT_EQ(container.read(total), AsyncValue<int>::data(10));

  // Changing the watched owner rebuilds total: load 1 starts and 10 stays as the current value.
  container.notifier(owner).setState(2);
  EXPECT_TRUE(container.read(total).isLoading());
  EXPECT_EQ(container.read(total).current(), 10);
  loads.finish(1, 20);
  EXPECT_EQ(container.read(total), AsyncValue<int>::data(20));

  container.notifier(owner).setState(3);
  container.notifier(owner).setState(4);
  // Owners 3 and 4 each started a build, loads 2 and 3, and only the newest counts.
  ASSERT_EQ(loads.started(), 4u);
  loads.finish(2, 30);  // the build for owner 3 was replaced
  EXPECT_TRUE(container.read(total).isLoading());
  EXPECT_EQ(container.read(total).current(), 20);
  loads.finish(3, 40);
  EXPECT_EQ(container.read(total), AsyncValue<int>::data(40));
}

TEST(FutureProvider, WatchAfterTheFirstAwaitIsAnError) {
  Loads loads;
  const StateProvider<int> owner{"owner", 1};
  // watch is allowed only before the first co_await, so this build breaks the rule.
  const FutureProvider<int> late{"late", [&](Ref ref) -> Task<int> {
                                   const int loaded = co_await loads.next();
                                   co_return loaded + ref.watch(owner);
                                 }};
  ProviderContainer container;
  container.read(late);
  loads.finish(0, 1);
  // The refused watch becomes the provider's error, so current() rethrows logic_error.
  EXPECT_THROW(container.read(late).current(), std::logic_error);
}

TEST(StreamProvider, FollowsItsSourceAndCancelsTheSubscriptionOnRebuildAndDispose) {
  testing::ManualStream<int> source;
  const StateProvider<int> query{"query", 1};
  // The build returns a stream, and the provider subscribes to it and follows each value.
  const StreamProvider<int> live{"live", [&](Ref& ref) {
                                   ref.watch(query);
                                   return source.stream();
                                 }};
  ProviderContainer container;
  EXPECT_TRUE(container.read(live).isLoading());
  EXPECT_EQ(source.openSubscriptions(), 1u);
  source.emit(3);
  EXPECT_EQ(container.read(live), AsyncValue<int>::data(3));

  container.notifier(query).setState(2);
  // The rebuild closed the old subscription and opened a new one: one is open and two were opened
  // in all.
  EXPECT_EQ(source.openSubscriptions(), 1u);
  EXPECT_EQ(source.subscriptionsOpened(), 2u);
  EXPECT_TRUE(container.read(live).isLoading());
  EXPECT_EQ(container.read(live).current(), 3);

  source.emit(4);
  EXPECT_EQ(container.read(live), AsyncValue<int>::data(4));
  source.fail(std::make_exception_ptr(std::runtime_error("query failed")));
  EXPECT_EQ(errorText(container.read(live).error()), "query failed");
  // A stream error is shown alongside the last value, which stays current.
  EXPECT_EQ(container.read(live).current(), 4);

  container.dispose();
  EXPECT_EQ(source.openSubscriptions(), 0u);
}

TEST(StreamProvider, AValueGivenOnSubscribeIsThereAtTheFirstRead) {
  testing::ManualStream<std::string> source;
  const StreamProvider<std::string> snapshot{"snapshot",
                                             [&source](Ref&) { return source.stream("first"); }};
  ProviderContainer container;
  EXPECT_EQ(container.read(snapshot), AsyncValue<std::string>::data("first"));
}

TEST(AsyncProviders, AnOverriddenValueIsThereAtTheFirstRead) {
  Loads loads;
  const FutureProvider<int> loaded{"loaded", [&](Ref) { return loads.next(); }};
  // This stream never emits; only the override gives it a value.
  const StreamProvider<int> streamed{
      "streamed", [](Ref&) { return ValueStream<int>([](auto) { return Subscription(); }); }};
  ProviderContainer container({loaded.overrideWithValue(3), streamed.overrideWithValue(4)});
  EXPECT_EQ(container.read(loaded), AsyncValue<int>::data(3));
  EXPECT_EQ(container.read(streamed), AsyncValue<int>::data(4));
  // The overridden future provider never ran its build.
  EXPECT_EQ(loads.started(), 0u);
}

}  // namespace
}  // namespace kelvara
