#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/task.h"

namespace kelvara::testing {

// Iterates the default main context until `done` holds; false after a generous limit.
inline bool spinUntil(const std::function<bool()>& done, int limitSeconds = 30) {
  const gint64 deadline = g_get_monotonic_time() + gint64(limitSeconds) * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
  return true;
}

// A task started now and left running; its outcome is kept for the test to look at.
template <typename T>
struct Started {
  bool finished = false;
  std::optional<T> value;
  std::exception_ptr error;
};

template <typename T>
std::shared_ptr<Started<T>> start(Task<T> task) {
  auto state = std::make_shared<Started<T>>();
  auto body = [](Task<T> inner, std::shared_ptr<Started<T>> s) -> Task<void> {
    try {
      s->value.emplace(co_await std::move(inner));
    } catch (...) {
      s->error = std::current_exception();
    }
    s->finished = true;
  };
  detach(body(std::move(task), state), "test task");
  return state;
}

}  // namespace kelvara::testing
