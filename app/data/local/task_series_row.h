/*
 * Describes the `task_series` table in three ways. TaskSeriesRow is a row as read;
 * TaskSeriesCompanion is a change set whose Value slots are each either absent or present;
 * TaskSeriesTable binds both to SQL column names through a tuple of column descriptors. Generic
 * helpers walk that tuple to build statements, column lists and printouts. The member order of
 * Row, Companion and the tuple follows the table's column order. TaskSeriesCompanionChanges lists
 * the slots that copyWith may replace.
 */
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

#include "app/base/time.h"
#include "app/data/local/column.h"
#include "app/data/local/sql_value.h"
#include "app/data/local/value.h"

namespace kelvara {

// One repeating todo: a row of `task_series`, as read.
struct TaskSeriesRow {
  std::string id;
  // NULL while no user owns the series; the DAO's claimOrphans fills it for every such row.
  std::optional<std::string> userId;
  std::string title;
  std::optional<std::string> notes;
  std::optional<int64_t> estimatedPomodoros;
  std::optional<std::string> tags;
  std::string repeatType;                 // "daily", "weekly", "monthly" or "yearly"
  std::optional<std::string> repeatDays;  // JSON array of weekdays or days of the month
  std::optional<int64_t> dueTime;
  std::optional<int64_t> reminderDaysBefore;
  std::optional<int64_t> reminderTime;
  std::optional<std::string> endsOn;  // calendar date "yyyy-MM-dd"
  std::optional<int64_t> maxCount;
  std::optional<Instant> endedAt;
  Instant createdAt;
  Instant updatedAt;
  // Set when the row is soft-deleted; the DAO's getById and getPendingSync still return such rows.
  std::optional<Instant> deletedAt;
  // NULL marks the row as waiting for upload; getPendingSync selects on exactly this.
  std::optional<Instant> syncedAt;

  bool operator==(const TaskSeriesRow&) const = default;
};

// The arguments of TaskSeriesCompanion::copyWith, in column order; what is not given is kept.
struct TaskSeriesCompanionChanges {
  // A slot that is not given leaves the copied value as it is, through applyTo in copyWith.
  Replace<std::string> repeatType;
  Replace<std::optional<std::string>> repeatDays;
  Replace<std::optional<int64_t>> dueTime;
  Replace<std::optional<int64_t>> reminderDaysBefore;
  Replace<std::optional<int64_t>> reminderTime;
  Replace<std::optional<std::string>> endsOn;
  Replace<std::optional<int64_t>> maxCount;
  Replace<std::optional<Instant>> endedAt;
  Replace<Instant> updatedAt;
  Replace<std::optional<Instant>> syncedAt;
};

// Declared ahead so that the Companion can name its Table type before TaskSeriesTable is defined.
struct TaskSeriesTable;

// A change set of `task_series`, one slot per column in column order.
struct TaskSeriesCompanion {
  using Table = TaskSeriesTable;

  // The slots follow the column order, so designated initializers must name them in this order, as
  // C++ requires.
  Value<std::string> id;
  Value<std::optional<std::string>> userId;
  Value<std::string> title;
  Value<std::optional<std::string>> notes;
  Value<std::optional<int64_t>> estimatedPomodoros;
  Value<std::optional<std::string>> tags;
  Value<std::string> repeatType;
  Value<std::optional<std::string>> repeatDays;
  Value<std::optional<int64_t>> dueTime;
  Value<std::optional<int64_t>> reminderDaysBefore;
  Value<std::optional<int64_t>> reminderTime;
  Value<std::optional<std::string>> endsOn;
  Value<std::optional<int64_t>> maxCount;
  Value<std::optional<Instant>> endedAt;
  Value<Instant> createdAt;
  Value<Instant> updatedAt;
  Value<std::optional<Instant>> deletedAt;
  Value<std::optional<Instant>> syncedAt;
  Value<int64_t> rowid;  // SQLite's own row number; nothing fills it

  // The insert form: the required columns, plus whichever optional slots `rest` gives.
  static TaskSeriesCompanion insert(std::string id, std::string title, std::string repeatType, Instant createdAt,
                                    Instant updatedAt, TaskSeriesCompanion rest = {});
  // Returns a copy with the given replacements applied and rowid absent.
  TaskSeriesCompanion copyWith(const TaskSeriesCompanionChanges& changes) const;
  // Gives the present slots as pairs of SQL column name and value, in column order, for building
  // inserts and updates.
  std::vector<std::pair<std::string_view, SqlValue>> toColumns() const;

  // The defaulted comparison compares every slot, rowid included.
  bool operator==(const TaskSeriesCompanion&) const = default;
};

// The mapping the generic helpers read: the table name, the type names used in printouts, the
// primary key, and one column descriptor per stored field.
struct TaskSeriesTable {
  using Row = TaskSeriesRow;
  using Companion = TaskSeriesCompanion;
  static constexpr std::string_view name = "task_series";
  static constexpr std::string_view rowTypeName = "TaskSeriesRow";
  static constexpr std::string_view companionTypeName = "TaskSeriesCompanion";
  // The single key column; the upsert updates the row whose id matches.
  static constexpr std::array<std::string_view, 1> primaryKey{"id"};
  // Each column() gives the SQL name, the field name, and the Row and Companion members. Unlike
  // TasksTable, no column here passes a default, and rowid has no entry.
  static constexpr auto columns = std::make_tuple(
      column("id", "id", &TaskSeriesRow::id, &TaskSeriesCompanion::id),
      column("user_id", "userId", &TaskSeriesRow::userId, &TaskSeriesCompanion::userId),
      column("title", "title", &TaskSeriesRow::title, &TaskSeriesCompanion::title),
      column("notes", "notes", &TaskSeriesRow::notes, &TaskSeriesCompanion::notes),
      column("estimated_pomodoros", "estimatedPomodoros", &TaskSeriesRow::estimatedPomodoros,
             &TaskSeriesCompanion::estimatedPomodoros),
      column("tags", "tags", &TaskSeriesRow::tags, &TaskSeriesCompanion::tags),
      column("repeat_type", "repeatType", &TaskSeriesRow::repeatType, &TaskSeriesCompanion::repeatType),
      column("repeat_days", "repeatDays", &TaskSeriesRow::repeatDays, &TaskSeriesCompanion::repeatDays),
      column("due_time", "dueTime", &TaskSeriesRow::dueTime, &TaskSeriesCompanion::dueTime),
      column("reminder_days_before", "reminderDaysBefore", &TaskSeriesRow::reminderDaysBefore,
             &TaskSeriesCompanion::reminderDaysBefore),
      column("reminder_time", "reminderTime", &TaskSeriesRow::reminderTime, &TaskSeriesCompanion::reminderTime),
      column("ends_on", "endsOn", &TaskSeriesRow::endsOn, &TaskSeriesCompanion::endsOn),
      column("max_count", "maxCount", &TaskSeriesRow::maxCount, &TaskSeriesCompanion::maxCount),
      column("ended_at", "endedAt", &TaskSeriesRow::endedAt, &TaskSeriesCompanion::endedAt),
      column("created_at", "createdAt", &TaskSeriesRow::createdAt, &TaskSeriesCompanion::createdAt),
      column("updated_at", "updatedAt", &TaskSeriesRow::updatedAt, &TaskSeriesCompanion::updatedAt),
      column("deleted_at", "deletedAt", &TaskSeriesRow::deletedAt, &TaskSeriesCompanion::deletedAt),
      column("synced_at", "syncedAt", &TaskSeriesRow::syncedAt, &TaskSeriesCompanion::syncedAt));
};

// These print through printRow and printChangeSet, which walk the same column tuple.
std::ostream& operator<<(std::ostream& out, const TaskSeriesRow& row);
std::ostream& operator<<(std::ostream& out, const TaskSeriesCompanion& change);

}  // namespace kelvara

