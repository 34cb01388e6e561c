/*
 * Tests the Task coroutine type and its Completion bridge, driven by runUntilComplete, which runs
 * the main loop until a task finishes and then returns its value or rethrows its exception. A
 * task's body starts only when it is run or awaited, and co_await on a child resumes the parent
 * with the child's value or error. Copies of a Completion share one result, so a worker thread can
 * set it while the main loop resumes the awaiter. detach runs a task with no awaiter and passes
 * any failure to a handler.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "app/base/completion.h"
#include "app/base/run_loop.h"
#include "app/base/task.h"

namespace kelvara {
namespace {

// nested() awaits this twice, giving 42 + 42 = 84, returned as "84".
Task<int> answer() { co_return 42; }

Task<std::string> nested() {
  const int a = co_await answer();
  const int b = co_await answer();
  co_return std::to_string(a + b);
}

Task<int> failing() {
  co_await answer();
  throw std::runtime_error("store closed");
}

Task<int> fromWorker(int value) {
  Completion<int> done;
  // done is captured by copy, so the copy that sets the value must share state with the one
  // awaited below.
  std::thread worker([done, value]() mutable { done.setValue(value * 2); });
  const int result = co_await done;
  // Joined only after the await; the thread object must be joined before it is destroyed.
  worker.join();
  co_return result;
}

TEST(Task, IsLazyAndYieldsItsValue) {
  bool started = false;
  auto body = [&]() -> Task<int> {
    started = true;
    co_return 7;
  };
  auto task = body();
  // Creating the task ran none of its body.
  EXPECT_FALSE(started);
  EXPECT_EQ(runUntilComplete(std::move(task)), 7);
  EXPECT_TRUE(started);
  EXPECT_EQ(runUntilComplete(nested()), "84");
}

TEST(Task, ErrorsPropagateToTheAwaitingCaller) {
  auto caller = []() -> Task<std::string> {
    try {
      co_await failing();
    } catch (const std::runtime_error& e) {
      co_return std::string("caught ") + e.what();
    }
    // Never reached, because the catch block returns.
    co_return "not reached";
  };
  EXPECT_EQ(runUntilComplete(caller()), "caught store closed");
  // With no awaiting caller, the error surfaces from runUntilComplete itself.
  EXPECT_THROW(runUntilComplete(failing()), std::runtime_error);
}

TEST(Task, CompletionFromAnotherThreadResumesOnTheMainLoop) {
  const auto mainThread = std::this_thread::get_id();
  auto body = [&]() -> Task<bool> {
    const int v = co_await fromWorker(21);
    // True only if the worker's result arrived and resumption happened on the test's thread, not
    // the worker's.
    co_return v == 42 && std::this_thread::get_id() == mainThread;
  };
  EXPECT_TRUE(runUntilComplete(body()));
}

TEST(Task, CompletionErrorIsRethrownAndSecondResultIgnored) {
  Completion<void> done;
  done.setError(std::make_exception_ptr(std::logic_error("bad")));
  // Set after the error, this second result is ignored, so the await below rethrows.
  done.setValue();
  auto body = [done]() -> Task<void> { co_await done; };
  EXPECT_THROW(runUntilComplete(body()), std::logic_error);
}

TEST(Task, DetachedFailureGoesToItsHandler) {
  std::string seen;
  detach(
      []() -> Task<void> {
        throw std::runtime_error("lost");
        // Present only to make the lambda a coroutine; the throw comes first.
        co_return;
      }(),
      "test", [&](std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& ex) {
          seen = ex.what();
        }
      });
  // The body fails without suspending, so the handler has already run when detach returns.
  EXPECT_EQ(seen, "lost");
}

TEST(Task, AwaitingAnEmptyTaskRaisesInsteadOfCrashing) {
  EXPECT_THROW(runUntilComplete(Task<int>()), std::logic_error);
}

TEST(Task, ManySequentialAwaitsDoNotGrowTheStack) {
  auto loop = []() -> Task<int> {
    int sum = 0;
    // Each answer() completes at once; 100000 resumptions must not nest frames. 100000 × 42 gives
    // 4200000.
    for (int i = 0; i < 100000; ++i) sum += co_await answer();
    co_return sum;
  };
  EXPECT_EQ(runUntilComplete(loop()), 4200000);
}

}  // namespace
}  // namespace kelvara
