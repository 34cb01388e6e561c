#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "app/base/completion.h"
#include "app/base/task.h"

namespace kelvara {

// Starts `task` now (a task otherwise starts only when awaited) and gives the completion of its
// result, so the caller goes on meanwhile and awaits it later. Its failure is raised there.
template <typename T>
Completion<T> startNow(Task<T> task, std::string context = "task") {
  Completion<T> result;
  auto run = [](Task<T> task, Completion<T> result) -> Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        result.setValue();
      } else {
        result.setValue(co_await std::move(task));
      }
    } catch (...) {
      result.setError(std::current_exception());
    }
  };
  detach(run(std::move(task), result), std::move(context));
  return result;
}

}  // namespace kelvara
