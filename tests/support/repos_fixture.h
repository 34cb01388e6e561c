#pragma once

#include <string>

#include "app/base/event_stream.h"
#include "tests/support/provider_fake_auth.h"
#include "tests/support/store_fixture.h"

namespace kelvara::testing {

// Counts the events of a repository's writes() stream while it lives.
class WriteCounter {
 public:
  explicit WriteCounter(EventStream<>& writes) : _subscription(writes.listen([this] { ++_count; })) {}
  int count() const { return _count; }

 private:
  int _count = 0;
  Subscription _subscription;
};

// A temporary database, the fake clock and scheduler, and an account that tests sign in
// and out (signed out at first).
class RepositoryTest : public StoreTest {
 public:
  // How many events `writes` gives for `operation`: none may arrive before it has finished
  // (they are posted), and those it caused arrive once the main loop has run. Events of
  // earlier operations are delivered first.
  template <typename T>
  int eventsDuring(EventStream<>& writes, Task<T> operation) {
    settle();
    WriteCounter counter(writes);
    await(std::move(operation));
    EXPECT_EQ(counter.count(), 0) << "an event came before the main loop ran";
    settle();
    return counter.count();
  }

  FakeAuthService auth;
};

}  // namespace kelvara::testing
