#pragma once

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/base/date_time.h"
#include "app/data/local/task_row.h"

namespace kelvara {

// Todos sorted by deadline for the lists that show them.
struct DeadlineBuckets {
  std::vector<TaskRow> current;      // overdue, then due today, then undated; input order within each
  std::vector<TaskRow> future;       // due at or after the end of today, in input order
  std::set<std::string> overdueIds;  // due before today began
};

// Buckets exactly the given todos by their local deadline. Today runs from local midnight
// of `now`'s day for a fixed 86,400 s, also on a day on which the clock is moved. A stored
// due date that cannot be read counts as no deadline (and is logged). The rows move into the
// buckets: a caller that keeps its list passes a copy.
DeadlineBuckets splitByDeadline(std::vector<TaskRow> todos, const DateTime& now);

// The same buckets as places in `todos`, for a caller that copies each row only into the list
// it ends in (a long list copied into a bucket and then moved on costs as much again).
struct DeadlineOrder {
  std::vector<size_t> current;
  std::vector<size_t> future;
  std::set<std::string> overdueIds;
};
DeadlineOrder deadlineOrder(std::span<const TaskRow* const> todos, const DateTime& now);

}  // namespace kelvara
