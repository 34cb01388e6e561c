#pragma once

#include <glib.h>

#include <exception>
#include <optional>
#include <type_traits>

#include "app/base/task.h"

namespace kelvara {

// Iterates the default GLib main context until `task` ends, then returns its value or
// rethrows its error. For tests and for the few synchronous edges of the program.
template <typename T>
T runUntilComplete(Task<T> task) {
  struct Empty {};
  std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> result;
  std::exception_ptr error;
  bool finished = false;
  auto body = [&]() -> Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        result.emplace();
      } else {
        result.emplace(co_await std::move(task));
      }
    } catch (...) {
      error = std::current_exception();
    }
    finished = true;
  };
  detach(body(), "runUntilComplete");
  while (!finished) g_main_context_iteration(nullptr, TRUE);
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Runs every piece of work already queued on the default main context, without waiting.
inline void drainMainLoop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace kelvara
