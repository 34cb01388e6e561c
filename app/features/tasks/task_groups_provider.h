#pragma once

#include "app/base/providers/provider.h"
#include "app/features/tasks/task_list_model.h"

namespace kelvara {

// The todo tab's lists from taskListProvider, bucketed at the time of computation: empty while
// the list loads, failing with its error when it failed without a list.
extern const Provider<TaskGroups> taskGroupsProvider;

}  // namespace kelvara
