/*
 * Starts a Task<void> nobody awaits: an eager coroutine awaits it, then hands any failure to the
 * handler or logs it with the context.
 */
#include "app/base/task.h"

#include "app/base/log.h"

namespace kelvara {
namespace {

// Runs eagerly and destroys itself at its end.
struct DetachedTask {
  struct promise_type {
    DetachedTask get_return_object() noexcept { return {}; }
    // Never suspending at start or end makes the call run the body right away and destroy the
    // frame once it completes, so no handle has to be kept.
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept {}
  };
};

DetachedTask runDetached(Task<void> task, std::string context,
                         std::function<void(std::exception_ptr)> onError) {
  std::exception_ptr error;
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (onError) {
      runGuarded(context, [&] { onError(error); });
    } else {
      debugLog(context + ": " + describeException(error));
    }
  }
}

}  // namespace

void detach(Task<void> task, std::string context, std::function<void(std::exception_ptr)> onError) {
  runDetached(std::move(task), std::move(context), std::move(onError));
}

}  // namespace kelvara
