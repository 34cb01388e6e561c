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

DeadlineBuckets splitByDeadline(std::vector<TaskRow> todos, const DateTime& now) {
  const Instant startOfToday = DateTime::local(now.year(), now.month(), now.day()).instant();
  const Instant endOfToday = startOfToday + std::chrono::seconds(kSecondsPerDay);
  DeadlineBuckets buckets;
  std::vector<TaskRow> today;
  std::vector<TaskRow> undated;
  for (auto& todo : todos) {
    const std::optional<Instant> deadline = deadlineOf(todo);
    if (!deadline) {
      undated.push_back(std::move(todo));
    } else if (*deadline < startOfToday) {
      buckets.overdueIds.insert(todo.id);
      buckets.current.push_back(std::move(todo));
    } else if (*deadline < endOfToday) {
      today.push_back(std::move(todo));
    } else {
      buckets.future.push_back(std::move(todo));
    }
  }
  for (auto& todo : today) buckets.current.push_back(std::move(todo));
  for (auto& todo : undated) buckets.current.push_back(std::move(todo));
  return buckets;
}

}  // namespace kelvara
