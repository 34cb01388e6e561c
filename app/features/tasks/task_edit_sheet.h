#pragma once

#include <optional>
#include <string>

#include "app/base/task.h"
#include "app/data/local/task_row.h"

namespace kelvara {

class ScreenContext;

// What the todo edit sheet opens on: a todo to edit, or a new todo (under `parentId` when set).
struct TaskEditSheetRequest {
  std::optional<TaskRow> existing;
  std::optional<std::string> parentId;
};

// Opens the todo edit sheet over `context`. Not built yet: completes at once, showing nothing.
inline Task<void> showTaskEditSheet(ScreenContext&, TaskEditSheetRequest) { return readyTask(); }

}  // namespace kelvara
