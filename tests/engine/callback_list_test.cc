/*
 * Tests guarded(), which turns an escaping exception into one stderr line naming the context, and
 * CallbackList, which runs listeners in the order they were added and removes each one when its
 * Connection is reset or destroyed. Listeners are checked to keep running after another throws, to
 * be skipped once removed mid-delivery, and Connections are checked to stay usable after their
 * list is gone.
 */
#include "engine/callback_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/guard.h"

namespace kelvara::engine {
namespace {

// A std::exception is logged with its what() text, any other thrown value as "unknown error", and
// a call that returns normally logs nothing.
TEST(GuardTest, LogsWhatEscapesInsteadOfThrowing) {
  struct Case {
    std::function<void()> fn;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {[] { throw std::runtime_error("boom"); }, "Unhandled error in close handler: boom\n"},
      {[] { throw 42; }, "Unhandled error in close handler: unknown error\n"},
      {[] {}, ""},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    guarded("close handler", c.fn);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.logged);
  }
}

TEST(CallbackListTest, AThrowingListenerIsLoggedAndTheOthersStillRun) {
  CallbackList<int> list("window listener");
  std::vector<int> seen;
  // The Connections are held in named variables so all three listeners stay registered through the
  // emit.
  Connection a = list.add([&](int v) { seen.push_back(v); });
  Connection b = list.add([](int) { throw std::runtime_error("listener failed"); });
  Connection c = list.add([&](int v) { seen.push_back(v * 10); });
  ::testing::internal::CaptureStderr();
  list.emit(1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unhandled error in window listener: listener failed\n");
  // The throwing listener sits between the other two, so seeing 1 and then 10 shows that delivery
  // continued past it in the order they were added.
  EXPECT_EQ(seen, (std::vector<int>{1, 10}));
}

TEST(CallbackListTest, AListenerRemovedDuringADeliveryIsNotCalled) {
  CallbackList<> list("test");
  std::optional<Connection> second;
  int firstCalls = 0;
  int secondCalls = 0;
  Connection first = list.add([&] {
    ++firstCalls;
    // Resetting the optional destroys the second Connection in the middle of delivery, which must
    // also cancel the call still pending for that listener.
    second.reset();
  });
  second.emplace(list.add([&] { ++secondCalls; }));
  list.emit();
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
  // Only the first listener remains after its Connection removed the second.
  EXPECT_EQ(list.size(), 1u);
}

TEST(CallbackListTest, AConnectionMayOutliveItsList) {
  Connection connection;
  {
    CallbackList<> list("test");
    connection = list.add([] {});
  }
  connection.reset();  // nothing left to remove from; must not crash
  EXPECT_FALSE(connection);
}

}  // namespace
}  // namespace kelvara::engine
