#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "app/base/task.h"

namespace kelvara {

// Runs a database call to its end from inside a transaction closure, where the call runs on
// the worker without queueing and so finishes without waiting:
//   co_await db.transaction([&](Connection&) {
//     awaitInline(tasks.upsert(change));
//     return awaitInline(tasks.countOccurrences(seriesId));
//   });
// A task that would have to wait (a call on another database, a timer) raises
// std::logic_error instead of blocking the worker.
template <typename T>
T awaitInline(Task<T> task) {
  struct Empty {};
  struct State {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> value;
    std::exception_ptr error;
  };
  auto state = std::make_shared<State>();
  auto body = [](Task<T> inner, std::shared_ptr<State> s) -> Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(inner);
        s->value.emplace();
      } else {
        s->value.emplace(co_await std::move(inner));
      }
    } catch (...) {
      s->error = std::current_exception();
    }
    s->done = true;
  };
  detach(body(std::move(task), state), "awaitInline");
  if (!state->done) throw std::logic_error("awaitInline: the task waited; only calls on this database's worker run inline");
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

}  // namespace kelvara
