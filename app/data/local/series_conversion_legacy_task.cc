/*
 * Reads old tasks rows into LegacyTask values and derives their calendar days, treating stored
 * seconds either as UTC day stamps or as local instants. Each derivation that can fail adds to the
 * shared LegacyReadReport and yields absent instead of throwing; only statement failures
 * propagate. CellReader resolves column positions once by name, so a file that lacks a column
 * still reads, with that column as NULL.
 */
#include "app/data/local/series_conversion_legacy_task.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string_view>

#include "app/data/local/sqlite_connection.h"
#include "app/data/local/stored_instant.h"
#include "app/data/models/calendar_date.h"
#include "app/data/models/parse_errors.h"

namespace kelvara {
namespace {

constexpr int64_t kSecondsPerDay = 86'400;

// A std::range_error from converting seconds that no calendar date holds is counted, and the value
// reads as absent.
std::optional<DateTime> localDateTimeOf(std::optional<int64_t> seconds, LegacyReadReport& report) {
  if (!seconds) return std::nullopt;
  try {
    return DateTime::localFromInstant(fromStoredSeconds(*seconds));
  } catch (const std::range_error&) {
    ++report.unreadableInstants;
    return std::nullopt;
  }
}

std::optional<std::string> localDayOf(std::optional<int64_t> seconds, LegacyReadReport& report) {
  const auto local = localDateTimeOf(seconds, report);
  if (!local) return std::nullopt;
  return formatCalendarDate(*local);
}

// The cells of one result row by column name; a column the result lacks reads as NULL.
class CellReader {
 public:
  explicit CellReader(const Statement& statement) : _statement(statement) {}

  // A missing column gives a negative index, and text and integer then return absent.
  int column(std::string_view name) const { return _statement.columnIndex(name); }
  std::optional<std::string> text(int column) const {
    if (column < 0 || _statement.isNull(column)) return std::nullopt;
    return _statement.text(column);
  }
  std::optional<int64_t> integer(int column) const {
    if (column < 0 || _statement.isNull(column)) return std::nullopt;
    return _statement.integer(column);
  }
  // A NULL or missing cell reads false, and so does any value other than 1, such as 2.
  bool flag(int column) const { return integer(column) == 1; }

 private:
  const Statement& _statement;
};

}  // namespace

std::optional<std::string> LegacyTask::historyDay(const std::optional<std::string>& firstInstanceDay) const {
  // With no due day, the completion day is used when completedAt is set, else the creation day.
  if (!dueDay) return completedAt ? completionDay : creationDay;
  // The due day is kept when it falls before the first instance day, or when either the completion
  // day or the first instance day is missing; otherwise the completion day is used.
  if (!completionDay || !firstInstanceDay || *dueDay < *firstInstanceDay) return dueDay;
  return completionDay;
}

std::optional<std::string> legacyDay(std::optional<int64_t> seconds, LegacyReadReport& report) {
  if (!seconds) return std::nullopt;
  // The double modulo keeps the remainder non-negative before 1970: -86400 gives 0 and counts as a
  // day stamp, while -3600 gives 82800 and is read as a local instant.
  if (((*seconds % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay != 0) return localDayOf(seconds, report);
  try {
    return formatCalendarDate(DateTime::utcFromInstant(fromStoredSeconds(*seconds)));
  } catch (const std::range_error&) {
    ++report.unreadableInstants;
    return std::nullopt;
  }
}

std::optional<std::string> repeatDaysOfConfig(const std::optional<std::string>& config, LegacyReadReport& report) {
  if (!config || config->empty()) return std::nullopt;
  // Parsing without exceptions turns bad JSON into a discarded value instead of a throw.
  const auto json = nlohmann::json::parse(*config, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) {
    ++report.malformedRepeatConfigs;
    return std::nullopt;
  }
  const auto days = json.find("days");
  // A missing or null "days" key means no configuration, not a malformed one.
  if (days == json.end() || days->is_null()) return std::nullopt;
  try {
    // The list is re-encoded through decodeRepeatDays, so a list it rejects with FormatError
    // counts as malformed.
    return encodeRepeatDays(decodeRepeatDays(days->dump()));
  } catch (const FormatError&) {
    ++report.malformedRepeatConfigs;
    return std::nullopt;
  }
}

std::vector<LegacyTask> readLegacyTasks(Connection& connection, LegacyReadReport& report) {
  // SELECT * reads whatever columns the old file has, and the names are resolved right after
  // preparing.
  Statement statement = connection.prepare("SELECT * FROM tasks");
  const CellReader cells(statement);
  const int id = cells.column("id");
  const int title = cells.column("title");
  const int notes = cells.column("notes");
  const int estimatedPomodoros = cells.column("estimated_pomodoros");
  const int tags = cells.column("tags");
  const int userId = cells.column("user_id");
  const int createdAt = cells.column("created_at");
  const int completedAt = cells.column("completed_at");
  const int deletedAt = cells.column("deleted_at");
  const int parentId = cells.column("parent_id");
  const int repeatType = cells.column("repeat_type");
  const int repeatConfig = cells.column("repeat_config");
  const int repeatEndDate = cells.column("repeat_end_date");
  const int repeatTemplateId = cells.column("repeat_template_id");
  const int repeatInstanceDate = cells.column("repeat_instance_date");
  const int repeatCount = cells.column("repeat_count");
  const int isCompleted = cells.column("is_completed");
  const int isTemplate = cells.column("is_template");
  const int reminderAt = cells.column("reminder_at");
  const int deadline = cells.column("deadline");
  const int deadlineIsDateOnly = cells.column("deadline_is_date_only");

  std::vector<LegacyTask> rows;
  while (statement.step()) {
    LegacyTask t;
    // A NULL id or title reads as the empty text, and a NULL created_at reads as 0.
    t.id = cells.text(id).value_or("");
    t.title = cells.text(title).value_or("");
    t.notes = cells.text(notes);
    t.estimatedPomodoros = cells.integer(estimatedPomodoros);
    t.tags = cells.text(tags);
    t.userId = cells.text(userId);
    t.createdAt = cells.integer(createdAt).value_or(0);
    t.completedAt = cells.integer(completedAt);
    t.deletedAt = cells.integer(deletedAt);
    t.parentId = cells.text(parentId);
    t.repeatType = cells.text(repeatType);
    t.repeatConfig = cells.text(repeatConfig);
    t.repeatTemplateId = cells.text(repeatTemplateId);
    t.repeatCount = cells.integer(repeatCount);
    t.isCompleted = cells.flag(isCompleted);
    t.isTemplate = cells.flag(isTemplate);

    const auto deadlineSeconds = cells.integer(deadline);
    if (deadlineSeconds) {
      // A date-only deadline goes through legacyDay and keeps no time of day; a timed one is read
      // in local time and keeps its minutes.
      if (cells.flag(deadlineIsDateOnly)) {
        t.dueDay = legacyDay(deadlineSeconds, report);
      } else if (const auto local = localDateTimeOf(deadlineSeconds, report)) {
        t.dueDay = formatCalendarDate(*local);
        t.dueMinutes = minutesOfDay(*local);
      }
    }
    t.instanceDay = legacyDay(cells.integer(repeatInstanceDate), report);
    // An instance's own day wins over its deadline's day.
    t.occurrenceDay = t.instanceDay ? t.instanceDay : t.dueDay;
    t.creationDay = localDayOf(t.createdAt, report);
    t.completionDay = localDayOf(t.completedAt, report);
    // repeat_end_date is always read as a local instant, unlike the instance date, which may be a
    // UTC day stamp.
    t.repeatEndDay = localDayOf(cells.integer(repeatEndDate), report);
    t.reminderAt = localDateTimeOf(cells.integer(reminderAt), report);
    rows.push_back(std::move(t));
  }
  return rows;
}

}  // namespace kelvara
