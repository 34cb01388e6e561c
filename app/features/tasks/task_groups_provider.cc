#include "app/features/tasks/task_groups_provider.h"

#include "app/base/providers/provider_container.h"
#include "app/base/time_providers.h"
#include "app/data/repositories/task_list_providers.h"

namespace kelvara {

const Provider<TaskGroups> taskGroupsProvider{
    "taskGroups", [](Ref& ref) {
      const auto& list = ref.watch(taskListProvider).current();  // raises the list's error
      // No current list means it is still loading, so the tab gets empty groups rather than an
      // error.
      if (!list) return TaskGroups{};
      return groupTasks(*list, DateTime::localFromInstant(ref.read(clockProvider)->now()));
    }};

}  // namespace kelvara
