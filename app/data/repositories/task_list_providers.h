#pragma once

#include <string>
#include <vector>

#include "app/base/providers/provider.h"
#include "app/base/providers/stream_provider.h"
#include "app/data/local/task_row.h"

namespace kelvara {

// The current owner's live todos, completed ones included, in list order; fresh after every
// write, and following the account when it changes.
extern const StreamProvider<std::vector<TaskRow>> taskListProvider;

// The open todos of taskListProvider, in its order; empty while it loads.
extern const Provider<std::vector<TaskRow>> activeTasksProvider;

// Every tag of the live todos (completed ones included) by how many todos carry it, most
// first, equal counts in the order of their UTF-16 code units; empty while the list loads.
extern const Provider<std::vector<std::string>> knownTagsProvider;

// The tags of `tasks` in knownTagsProvider's order.
std::vector<std::string> rankTags(const std::vector<TaskRow>& tasks);

}  // namespace kelvara
