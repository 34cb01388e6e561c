#pragma once

#include <optional>
#include <string>

#include "app/base/task.h"
#include "app/data/local/task_row.h"
#include "app/features/timer/attribution_note.h"

namespace kelvara {

class ScreenContext;

// How the attribution sheet closed: committed (attributed, marked todos completed, break
// started), abandoned (the session discarded), or left for the edit sheet on a todo or for a
// new sub-todo, with the choices to start the next opening from.
struct AttributionResult {
  enum class Kind { commit, abandon, openEdit, openAddSub };
  Kind kind = Kind::commit;
  std::optional<TaskRow> task;  // openEdit
  std::string parentId;         // openAddSub
  AttributionDraft draft;       // openEdit, openAddSub
};

// Shows the attribution sheet for the finished work session over the context's sheets, from
// `draft` when given, and yields how it closed (none when the window went away first).
Task<std::optional<AttributionResult>> presentAttributionSheet(ScreenContext& context, std::string sessionId,
                                                               std::optional<AttributionDraft> draft);

}  // namespace kelvara
