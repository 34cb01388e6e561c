#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/data/local/task_row.h"

namespace kelvara {

// Todos are listed pinned first, then by ascending sort order, then newest created first.
// Sort orders are spaced by this step so that a todo can join either end of its group.
inline constexpr int64_t kSortOrderStep = 1000;

// A new todo goes one step below the lowest sort order of its group, or 0 in an empty one.
int64_t sortOrderBelow(std::optional<int64_t> lowest);
// A todo joining a group (a pin change, a new occurrence) goes one step above the highest.
int64_t sortOrderAbove(std::optional<int64_t> highest);

// The sort orders of siblings in their new displayed order: 0, 1000, 2000, … counted
// separately for the pinned and the unpinned ones.
std::vector<std::pair<std::string, int64_t>> siblingSortOrders(const std::vector<TaskRow>& ordered);

}  // namespace kelvara
