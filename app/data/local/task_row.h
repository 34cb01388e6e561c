#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/base/date_time.h"
#include "app/base/time.h"
#include "app/data/local/column.h"
#include "app/data/local/sql_value.h"
#include "app/data/local/value.h"
#include "app/data/models/task_due.h"

namespace kelvara {

// One todo, sub-todo or series occurrence: a row of `tasks`, as read. (The coroutine type
// owns the name Task in this namespace, hence TaskRow.)
struct TaskRow {
  std::string id;
  std::string title;
  std::optional<std::string> notes;
  std::optional<int64_t> estimatedPomodoros;
  int64_t completedPomodoros = 0;
  bool isCompleted = false;
  std::optional<Instant> completedAt;
  bool isPinned = false;
  int64_t sortOrder = 0;
  Instant createdAt;
  Instant updatedAt;
  std::optional<std::string> userId;
  std::optional<Instant> deletedAt;
  std::optional<Instant> syncedAt;
  std::optional<std::string> parentId;
  std::optional<std::string> dueDate;  // calendar date "yyyy-MM-dd"
  std::optional<int64_t> dueTime;      // minutes after local midnight; none for a whole-day deadline
  std::optional<Instant> reminderAt;
  std::optional<Instant> lastRemindedAt;
  std::optional<std::string> seriesId;
  std::optional<std::string> occurrenceDate;  // calendar date "yyyy-MM-dd"
  std::optional<std::string> tags;             // lower-case tags joined by ","

  // The deadline as a day, as a local instant, and whether it is a whole day. The first two
  // raise when the stored date does not parse; readers for display catch that.
  std::optional<DateTime> dueDay() const { return dueDayOf(dueDate); }
  std::optional<DateTime> dueLocal() const { return dueLocalOf(dueDate, dueTime); }
  bool isAllDay() const { return isAllDayOf(dueDate, dueTime); }

  bool operator==(const TaskRow&) const = default;
};

// The arguments of TasksCompanion::copyWith, in column order; what is not given is kept.
struct TasksCompanionChanges {
  Replace<Instant> updatedAt;
  Replace<std::optional<Instant>> syncedAt;
  Replace<std::optional<std::string>> dueDate;
  Replace<std::optional<int64_t>> dueTime;
  Replace<std::optional<Instant>> reminderAt;
  Replace<std::optional<std::string>> seriesId;
  Replace<std::optional<std::string>> occurrenceDate;
};

struct TasksTable;

// A change set of `tasks`: one slot per column (absent, or present with a value or NULL).
// Designated initializers follow column order: TasksCompanion{.title = "x", .updatedAt = now}.
struct TasksCompanion {
  using Table = TasksTable;

  Value<std::string> id;
  Value<std::string> title;
  Value<std::optional<std::string>> notes;
  Value<std::optional<int64_t>> estimatedPomodoros;
  Value<int64_t> completedPomodoros;
  Value<bool> isCompleted;
  Value<std::optional<Instant>> completedAt;
  Value<bool> isPinned;
  Value<int64_t> sortOrder;
  Value<Instant> createdAt;
  Value<Instant> updatedAt;
  Value<std::optional<std::string>> userId;
  Value<std::optional<Instant>> deletedAt;
  Value<std::optional<Instant>> syncedAt;
  Value<std::optional<std::string>> parentId;
  Value<std::optional<std::string>> dueDate;
  Value<std::optional<int64_t>> dueTime;
  Value<std::optional<Instant>> reminderAt;
  Value<std::optional<Instant>> lastRemindedAt;
  Value<std::optional<std::string>> seriesId;
  Value<std::optional<std::string>> occurrenceDate;
  Value<std::optional<std::string>> tags;
  Value<int64_t> rowid;  // SQLite's own row number; nothing fills it

  // The insert form: the required columns, plus whichever optional slots `rest` gives.
  static TasksCompanion insert(std::string id, std::string title, Instant createdAt, Instant updatedAt,
                               TasksCompanion rest = {});
  TasksCompanion copyWith(const TasksCompanionChanges& changes) const;
  // The columns an insert or update writes: present slots in column order.
  std::vector<std::pair<std::string_view, SqlValue>> toColumns() const;

  bool operator==(const TasksCompanion&) const = default;
};

struct TasksTable {
  using Row = TaskRow;
  using Companion = TasksCompanion;
  static constexpr std::string_view name = "tasks";
  static constexpr std::string_view rowTypeName = "TaskRow";
  static constexpr std::string_view companionTypeName = "TasksCompanion";
  static constexpr std::array<std::string_view, 1> primaryKey{"id"};
  static constexpr auto columns = std::make_tuple(
      column("id", "id", &TaskRow::id, &TasksCompanion::id),
      column("title", "title", &TaskRow::title, &TasksCompanion::title),
      column("notes", "notes", &TaskRow::notes, &TasksCompanion::notes),
      column("estimated_pomodoros", "estimatedPomodoros", &TaskRow::estimatedPomodoros,
             &TasksCompanion::estimatedPomodoros),
      column("completed_pomodoros", "completedPomodoros", &TaskRow::completedPomodoros,
             &TasksCompanion::completedPomodoros, "0"),
      column("is_completed", "isCompleted", &TaskRow::isCompleted, &TasksCompanion::isCompleted, "0"),
      column("completed_at", "completedAt", &TaskRow::completedAt, &TasksCompanion::completedAt),
      column("is_pinned", "isPinned", &TaskRow::isPinned, &TasksCompanion::isPinned, "0"),
      column("sort_order", "sortOrder", &TaskRow::sortOrder, &TasksCompanion::sortOrder, "0"),
      column("created_at", "createdAt", &TaskRow::createdAt, &TasksCompanion::createdAt),
      column("updated_at", "updatedAt", &TaskRow::updatedAt, &TasksCompanion::updatedAt),
      column("user_id", "userId", &TaskRow::userId, &TasksCompanion::userId),
      column("deleted_at", "deletedAt", &TaskRow::deletedAt, &TasksCompanion::deletedAt),
      column("synced_at", "syncedAt", &TaskRow::syncedAt, &TasksCompanion::syncedAt),
      column("parent_id", "parentId", &TaskRow::parentId, &TasksCompanion::parentId),
      column("due_date", "dueDate", &TaskRow::dueDate, &TasksCompanion::dueDate),
      column("due_time", "dueTime", &TaskRow::dueTime, &TasksCompanion::dueTime),
      column("reminder_at", "reminderAt", &TaskRow::reminderAt, &TasksCompanion::reminderAt),
      column("last_reminded_at", "lastRemindedAt", &TaskRow::lastRemindedAt, &TasksCompanion::lastRemindedAt),
      column("series_id", "seriesId", &TaskRow::seriesId, &TasksCompanion::seriesId),
      column("occurrence_date", "occurrenceDate", &TaskRow::occurrenceDate, &TasksCompanion::occurrenceDate),
      column("tags", "tags", &TaskRow::tags, &TasksCompanion::tags));
};

std::ostream& operator<<(std::ostream& out, const TaskRow& row);
std::ostream& operator<<(std::ostream& out, const TasksCompanion& change);

}  // namespace kelvara

