#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace kelvara {

namespace detail {
// Queues `h.resume()` on the default GLib main context (never inline), so the awaiter
// always continues on the UI thread, after the code that completed it has returned.
void resumeOnMainLoop(std::coroutine_handle<> h);
}  // namespace detail

// A one-shot result that any thread may complete and one coroutine on the UI thread awaits.
// Used for work done elsewhere: the database worker, GIO callbacks, subprocesses.
template <typename T = void>
class Completion {
  struct Empty {};
  using Stored = std::conditional_t<std::is_void_v<T>, Empty, T>;

  struct State {
    std::mutex mutex;
    std::optional<Stored> value;
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> waiter;
  };

 public:
  Completion() : _state(std::make_shared<State>()) {}

  template <typename... U>
  void setValue(U&&... v) {
    finish([&](State& s) { s.value.emplace(std::forward<U>(v)...); });
  }
  void setError(std::exception_ptr error) {
    finish([&](State& s) { s.error = std::move(error); });
  }
  bool done() const {
    std::lock_guard lock(_state->mutex);
    return _state->done;
  }

  auto operator co_await() const noexcept {
    struct Awaiter {
      std::shared_ptr<State> state;
      // Always suspends: whether the result came before or after the wait, the awaiter
      // continues from the main loop, so the order of events does not depend on timing.
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) noexcept {
        bool ready;
        {
          std::lock_guard lock(state->mutex);
          ready = state->done;
          if (!ready) state->waiter = h;
        }
        if (ready) detail::resumeOnMainLoop(h);
      }
      T await_resume() {
        if (state->error) std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>) return std::move(*state->value);
      }
    };
    return Awaiter{_state};
  }

 private:
  template <typename Fill>
  void finish(Fill&& fill) {
    std::coroutine_handle<> waiter;
    {
      std::lock_guard lock(_state->mutex);
      if (_state->done) return;
      fill(*_state);
      _state->done = true;
      waiter = std::exchange(_state->waiter, {});
    }
    if (waiter) detail::resumeOnMainLoop(waiter);
  }

  std::shared_ptr<State> _state;
};

}  // namespace kelvara
