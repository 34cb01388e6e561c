/*
 * Implements the session row's copy and insert helpers, and forwards column listing and printing
 * to the generic table-mapping templates driven by PomodoroSessionsTable.
 */
#include "app/data/local/pomodoro_session_row.h"

#include "app/data/local/table_mapping.h"

namespace kelvara {

PomodoroSession PomodoroSession::copyWith(Value<std::optional<std::string>> note) const {
  PomodoroSession copy = *this;
  if (note.present()) copy.note = note.value();
  return copy;
}

PomodoroSessionsCompanion PomodoroSessionsCompanion::insert(std::string id, std::string type, Instant startedAt,
                                                            int64_t durationMinutes, std::string status,
                                                            Instant createdAt, Instant updatedAt,
                                                            PomodoroSessionsCompanion rest) {
  // The seven required arguments overwrite the same slots in `rest`, so `rest` contributes only
  // its optional ones, such as a note or userId.
  rest.id = std::move(id);
  rest.type = std::move(type);
  rest.startedAt = startedAt;
  rest.durationMinutes = durationMinutes;
  rest.status = std::move(status);
  rest.createdAt = createdAt;
  rest.updatedAt = updatedAt;
  return rest;
}

std::vector<std::pair<std::string_view, SqlValue>> PomodoroSessionsCompanion::toColumns() const {
  // Delegates to the generic mapper, so the listed columns follow PomodoroSessionsTable::columns.
  return changeSetColumns<PomodoroSessionsTable>(*this);
}

std::ostream& operator<<(std::ostream& out, const PomodoroSession& row) {
  // Printing walks the same column table that the SQL helpers use.
  return printRow<PomodoroSessionsTable>(out, row);
}
std::ostream& operator<<(std::ostream& out, const PomodoroSessionsCompanion& change) {
  return printChangeSet<PomodoroSessionsTable>(out, change);
}

}  // namespace kelvara
