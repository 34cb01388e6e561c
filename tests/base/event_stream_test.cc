/*
 * Checks EventStream's delivery rules: listeners may end subscriptions during a delivery, a
 * listener that throws is contained, and a Subscription may outlive its stream.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "app/base/event_stream.h"

namespace kelvara {
namespace {

TEST(EventStream, ListenersMayLeaveDuringDelivery) {
  EventStream<int> stream;
  std::vector<int> seen;
  Subscription second;
  auto first = stream.listen([&](int v) {
    seen.push_back(v);
    second.reset();  // the second listener is not called for this event
  });
  second = stream.listen([&](int v) { seen.push_back(-v); });
  stream.emit(1);
  stream.emit(2);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  first.reset();
  stream.emit(3);
  EXPECT_EQ(seen.size(), 2u);
  // Both subscriptions are gone: second was reset during the first delivery, and first has just
  // been reset.
  EXPECT_EQ(stream.listenerCount(), 0u);
}

TEST(EventStream, AListenerThatRaisesDoesNotSilenceTheOthers) {
  EventStream<int> stream;
  std::vector<int> seen;
  auto first = stream.listen([&](int v) { seen.push_back(v); });
  auto failing = stream.listen([](int) { throw std::runtime_error("listener broke"); });
  auto third = stream.listen([&](int v) { seen.push_back(-v); });
  // The middle listener's exception is contained inside emit, and the third listener still runs
  // for each event.
  EXPECT_NO_THROW(stream.emit(1));
  EXPECT_NO_THROW(stream.emit(2));
  EXPECT_EQ(seen, (std::vector<int>{1, -1, 2, -2}));
}

TEST(EventStream, SubscriptionOutlivingTheStreamIsHarmless) {
  Subscription sub;
  {
    EventStream<> stream;
    sub = stream.listen([] {});
  }
  // Resetting after the stream is destroyed must do nothing.
  sub.reset();
  SUCCEED();
}

}  // namespace
}  // namespace kelvara
