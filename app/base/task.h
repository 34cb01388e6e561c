#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kelvara {

template <typename T = void>
class Task;

namespace detail {

struct TaskPromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  // True while the awaiter is starting the task. A task that ends before its first real
  // suspension then returns to the awaiter instead of resuming it, so long loops of
  // synchronous awaits do not nest stack frames (GCC only tail-calls when optimising).
  bool startingInline = false;

  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto& promise = h.promise();
      if (promise.startingInline) return std::noop_coroutine();
      return promise.continuation ? promise.continuation : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <typename T>
struct TaskPromise : TaskPromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <typename U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void take() {
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

// A lazily started coroutine: it runs when awaited, and resumes its awaiter when it ends.
// With g++ 12, a temporary aggregate or by-value-capturing lambda written inside a co_await
// expression is destroyed twice: name it in a variable first, then await.
// An exception inside propagates to the awaiting caller. Waits inside (database, D-Bus,
// timers) resume on the GLib main loop.
//
// The lifetime rule: an object whose coroutines run on after an await (repositories,
// services, the timer engine, notifiers) keeps itself alive through the wait; a caller may
// drop its reference the moment the task is started. Objects made by a provider hold their
// owner (SharedLifetime::keepAlive() or shared_from_this()) in the first line of every such
// coroutine; process-wide services are never destroyed. Parameters are taken by value, since
// a reference may dangle across an await.
template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) noexcept : _handle(h) {}
  Task(Task&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (_handle) _handle.destroy();
      _handle = std::exchange(other._handle, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (_handle) _handle.destroy();
  }

  bool valid() const { return static_cast<bool>(_handle); }

  auto operator co_await() && noexcept {
    struct Awaiter {
      Handle handle;
      bool await_ready() const noexcept { return !handle || handle.done(); }
      bool await_suspend(std::coroutine_handle<> awaiting) noexcept {
        auto& promise = handle.promise();
        promise.continuation = awaiting;
        promise.startingInline = true;
        handle.resume();
        promise.startingInline = false;
        return !handle.done();  // ended already: carry on without suspending
      }
      T await_resume() {
        if (!handle) throw std::logic_error("awaited an empty task");
        return handle.promise().take();
      }
    };
    return Awaiter{_handle};
  }

 private:
  Handle _handle;
};

namespace detail {
template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
}  // namespace detail

// Starts a task nobody awaits. It frees itself when it ends; a failure is given to
// `onError`, or logged with `context` when no handler is given.
void detach(Task<void> task, std::string context = "task",
            std::function<void(std::exception_ptr)> onError = {});

// A ready-made task that yields `value` (handy for interfaces with synchronous fakes).
template <typename T>
Task<T> readyTask(T value) {
  co_return value;
}
inline Task<void> readyTask() { co_return; }

}  // namespace kelvara
