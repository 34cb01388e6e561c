#include "app/data/repositories/task_sort_order.h"

namespace kelvara {

int64_t sortOrderBelow(std::optional<int64_t> lowest) { return lowest ? *lowest - kSortOrderStep : 0; }

int64_t sortOrderAbove(std::optional<int64_t> highest) { return highest ? *highest + kSortOrderStep : 0; }

std::vector<std::pair<std::string, int64_t>> siblingSortOrders(const std::vector<TaskRow>& ordered) {
  std::vector<std::pair<std::string, int64_t>> orders;
  orders.reserve(ordered.size());
  int64_t pinned = 0;
  int64_t unpinned = 0;
  for (const auto& todo : ordered) {
    // Pinned, unpinned, pinned yields 0, 0, 1000, because each group counts on its own.
    int64_t& counter = todo.isPinned ? pinned : unpinned;
    orders.emplace_back(todo.id, counter * kSortOrderStep);
    ++counter;
  }
  return orders;
}

}  // namespace kelvara
