#include "app/features/tasks/task_deadline_buckets.h"

#include <chrono>
#include <optional>
#include <utility>

#include "app/base/log.h"
#include "app/data/models/task_due.h"

namespace kelvara {
namespace {

constexpr int64_t kSecondsPerDay = 86'400;

// The deadline of a todo for display; a malformed stored date is one bad value, not a
// reason to lose the whole list.
std::optional<Instant> deadlineOf(const TaskRow& todo) {
  try {
    const auto due = dueLocalOf(todo.dueDate, todo.dueTime);
    return due ? std::optional<Instant>(due->instant()) : std::nullopt;
  } catch (...) {
    debugLog("splitByDeadline: todo " + todo.id +
             " has an unreadable due date, shown as undated: " + describeCurrentException());
    return std::nullopt;
  }
}

}  // namespace

DeadlineOrder deadlineOrder(std::span<const TaskRow* const> todos, const DateTime& now) {
  // Rebuilding the date without a time drops the time of day: for now at 14:30, today starts at
  // 00:00 of that day and ends 86,400 s later.
  const Instant startOfToday = DateTime::local(now.year(), now.month(), now.day()).instant();
  const Instant endOfToday = startOfToday + std::chrono::seconds(kSecondsPerDay);
  DeadlineOrder order;
  std::vector<size_t> today;
  std::vector<size_t> undated;
  // Overdue indices go straight into current, while today's and undated ones wait in their own
  // lists. Appending them after the loop gives overdue, today, undated, each group in input order.
  for (size_t i = 0; i < todos.size(); ++i) {
    const TaskRow& todo = *todos[i];
    const std::optional<Instant> deadline = deadlineOf(todo);
    if (!deadline) {
      undated.push_back(i);
    } else if (*deadline < startOfToday) {
      order.overdueIds.insert(todo.id);
      order.current.push_back(i);
    } else if (*deadline < endOfToday) {
      today.push_back(i);
    } else {
      order.future.push_back(i);
    }
  }
  order.current.insert(order.current.end(), today.begin(), today.end());
  order.current.insert(order.current.end(), undated.begin(), undated.end());
  return order;
}

DeadlineBuckets splitByDeadline(std::vector<TaskRow> todos, const DateTime& now) {
  std::vector<const TaskRow*> places;
  places.reserve(todos.size());
  for (const TaskRow& todo : todos) places.push_back(&todo);
  DeadlineOrder order = deadlineOrder(places, now);
  DeadlineBuckets buckets;
  buckets.current.reserve(order.current.size());
  // Each index is in exactly one list, so no row is moved from twice.
  for (size_t i : order.current) buckets.current.push_back(std::move(todos[i]));
  buckets.future.reserve(order.future.size());
  for (size_t i : order.future) buckets.future.push_back(std::move(todos[i]));
  buckets.overdueIds = std::move(order.overdueIds);
  return buckets;
}

}  // namespace kelvara
