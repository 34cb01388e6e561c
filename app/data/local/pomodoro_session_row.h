/*
 * Describes pomodoro_sessions in three forms that must line up. PomodoroSession is a row as read,
 * PomodoroSessionsCompanion holds one Value slot per column for partial writes, and
 * PomodoroSessionsTable ties each SQL column name to the matching row field and companion slot
 * through member pointers. Generic helpers walk PomodoroSessionsTable::columns to build SQL, read
 * rows and print. Each column's SQL type and nullability follow from the field's C++ type; for
 * example, std::optional<Instant> endedAt becomes a nullable INTEGER.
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

// One work or break period: a row of `pomodoro_sessions`, as read.
struct PomodoroSession {
  std::string id;
  std::optional<std::string> taskId;  // the first todo the session went to
  std::optional<std::string> note;
  std::string type;  // "work" or "break"
  // Instant fields are stored as INTEGER through toStoredSeconds.
  Instant startedAt;
  std::optional<Instant> endedAt;
  int64_t durationMinutes = 0;  // planned length
  std::string status;           // "running", "completed" or "abandoned"
  Instant createdAt;
  Instant updatedAt;
  std::optional<std::string> userId;
  // A set deletedAt marks a soft deletion; dao::kLive keeps only rows where it is NULL.
  std::optional<Instant> deletedAt;
  // NULL means a local change is still waiting for upload; changeStamp clears it on each write.
  std::optional<Instant> syncedAt;

  // The same session with another note: an absent slot keeps the note, std::nullopt clears it.
  PomodoroSession copyWith(Value<std::optional<std::string>> note = {}) const;

  bool operator==(const PomodoroSession&) const = default;
};

// Declared ahead so that the companion can name it as Table before its definition.
struct PomodoroSessionsTable;

// A change set of `pomodoro_sessions`, one slot per column in column order.
struct PomodoroSessionsCompanion {
  using Table = PomodoroSessionsTable;

  // An absent slot is not written, so an update changes only the slots that are set.
  Value<std::string> id;
  Value<std::optional<std::string>> taskId;
  Value<std::optional<std::string>> note;
  Value<std::string> type;
  Value<Instant> startedAt;
  Value<std::optional<Instant>> endedAt;
  Value<int64_t> durationMinutes;
  Value<std::string> status;
  Value<Instant> createdAt;
  Value<Instant> updatedAt;
  Value<std::optional<std::string>> userId;
  Value<std::optional<Instant>> deletedAt;
  Value<std::optional<Instant>> syncedAt;
  // This slot is absent from the columns tuple, so the generic column walk never binds it.
  Value<int64_t> rowid;  // SQLite's own row number; nothing fills it

  // The insert form: the required columns, plus whichever optional slots `rest` gives.
  static PomodoroSessionsCompanion insert(std::string id, std::string type, Instant startedAt,
                                          int64_t durationMinutes, std::string status, Instant createdAt,
                                          Instant updatedAt, PomodoroSessionsCompanion rest = {});
  std::vector<std::pair<std::string_view, SqlValue>> toColumns() const;

  bool operator==(const PomodoroSessionsCompanion&) const = default;
};

struct PomodoroSessionsTable {
  using Row = PomodoroSession;
  using Companion = PomodoroSessionsCompanion;
  static constexpr std::string_view name = "pomodoro_sessions";
  static constexpr std::string_view rowTypeName = "PomodoroSession";
  static constexpr std::string_view companionTypeName = "PomodoroSessionsCompanion";
  static constexpr std::array<std::string_view, 1> primaryKey{"id"};
  // None of these columns has a SQL default, so every non-optional one is required: id, type,
  // started_at, duration_minutes, status, created_at and updated_at, which are the seven that
  // insert() takes.
  static constexpr auto columns = std::make_tuple(
      column("id", "id", &PomodoroSession::id, &PomodoroSessionsCompanion::id),
      column("task_id", "taskId", &PomodoroSession::taskId, &PomodoroSessionsCompanion::taskId),
      column("note", "note", &PomodoroSession::note, &PomodoroSessionsCompanion::note),
      column("type", "type", &PomodoroSession::type, &PomodoroSessionsCompanion::type),
      column("started_at", "startedAt", &PomodoroSession::startedAt, &PomodoroSessionsCompanion::startedAt),
      column("ended_at", "endedAt", &PomodoroSession::endedAt, &PomodoroSessionsCompanion::endedAt),
      column("duration_minutes", "durationMinutes", &PomodoroSession::durationMinutes,
             &PomodoroSessionsCompanion::durationMinutes),
      column("status", "status", &PomodoroSession::status, &PomodoroSessionsCompanion::status),
      column("created_at", "createdAt", &PomodoroSession::createdAt, &PomodoroSessionsCompanion::createdAt),
      column("updated_at", "updatedAt", &PomodoroSession::updatedAt, &PomodoroSessionsCompanion::updatedAt),
      column("user_id", "userId", &PomodoroSession::userId, &PomodoroSessionsCompanion::userId),
      column("deleted_at", "deletedAt", &PomodoroSession::deletedAt, &PomodoroSessionsCompanion::deletedAt),
      column("synced_at", "syncedAt", &PomodoroSession::syncedAt, &PomodoroSessionsCompanion::syncedAt));
};

std::ostream& operator<<(std::ostream& out, const PomodoroSession& row);
std::ostream& operator<<(std::ostream& out, const PomodoroSessionsCompanion& change);

}  // namespace kelvara

