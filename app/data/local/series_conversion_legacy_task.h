#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/base/date_time.h"

namespace kelvara {

class Connection;

// One row of `tasks` as the releases before series kept it, with the values the series
// conversion derives from it. Cells are found by column name and read through SQLite's own
// conversions (a text where a number belongs reads as that text's number), so an odd cell
// never stops the upgrade. Flags count as set only when they equal 1.
struct LegacyTask {
  // As stored.
  std::string id;
  std::string title;
  std::optional<std::string> notes;
  std::optional<int64_t> estimatedPomodoros;
  std::optional<std::string> tags;
  std::optional<std::string> userId;
  int64_t createdAt = 0;
  std::optional<int64_t> completedAt;
  std::optional<int64_t> deletedAt;
  std::optional<std::string> parentId;
  std::optional<std::string> repeatType;
  std::optional<std::string> repeatConfig;
  std::optional<std::string> repeatTemplateId;
  std::optional<int64_t> repeatCount;
  bool isCompleted = false;
  bool isTemplate = false;

  // Derived; a day is a calendar-date text "yyyy-MM-dd".
  std::optional<std::string> dueDay;         // the deadline's day
  std::optional<int64_t> dueMinutes;         // the deadline's local time of day; none when whole-day
  std::optional<std::string> instanceDay;    // the day an instance stands for
  std::optional<std::string> occurrenceDay;  // instanceDay, else dueDay
  std::optional<std::string> creationDay;    // local day of created_at
  std::optional<std::string> completionDay;  // local day of completed_at
  std::optional<std::string> repeatEndDay;   // local day of repeat_end_date
  std::optional<DateTime> reminderAt;        // local

  // A repeat type other than none.
  bool repeats() const { return repeatType && *repeatType != "none"; }
  // An instance of another todo: it names the todo it repeats and is a top-level todo.
  bool isInstance() const { return repeatTemplateId && !isTemplate && !parentId; }
  // The day under which a completed repeating todo is listed in the history, given the
  // first instance day of its series.
  std::optional<std::string> historyDay(const std::optional<std::string>& firstInstanceDay) const;
};

// What reading met that it could not use: such values are read as absent and reported once.
struct LegacyReadReport {
  int malformedRepeatConfigs = 0;  // not JSON, not an object, or days that are not a list of integers
  int unreadableInstants = 0;      // seconds beyond any calendar date
};

// Every row of `tasks` ("SELECT * FROM tasks"), soft-deleted ones and sub-todos included,
// in the order SQLite returns them. A column the file lacks reads as NULL.
std::vector<LegacyTask> readLegacyTasks(Connection& connection, LegacyReadReport& report);

// The repeat days of an old repeat configuration (a JSON object whose "days" holds the
// list), as the repeat-days text; none for no configuration, an empty text, a missing, null
// or empty list, and, counted as malformed, for anything else that is not such an object.
std::optional<std::string> repeatDaysOfConfig(const std::optional<std::string>& config, LegacyReadReport& report);

// The calendar day of stored seconds: a multiple of 86400 is a day snapped to 00:00 UTC and
// keeps that UTC day in every time zone; any other value is an instant, read in local time.
std::optional<std::string> legacyDay(std::optional<int64_t> seconds, LegacyReadReport& report);

}  // namespace kelvara
