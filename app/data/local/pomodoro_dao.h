#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/local/app_database.h"
#include "app/data/local/pomodoro_session_row.h"

namespace kelvara {

// Every query and write on `pomodoro_sessions` in normal operation. Stateless; announces
// nothing. Owner-scoped reads see only owner-less sessions when `owner` is none, else only
// that user's.
class PomodoroDao {
 public:
  PomodoroDao(AppDatabase& db, const Clock& clock) : _db(db), _clock(clock) {}

  Task<std::optional<PomodoroSession>> getById(std::string id) const;  // deleted rows too
  // Live completed work sessions that started in [from, to], newest first.
  Task<std::vector<PomodoroSession>> getCompletedWorkByDateRange(Instant from, Instant to,
                                                                 std::optional<std::string> owner) const;
  Task<int64_t> countCompletedWork(std::optional<std::string> owner) const;
  // As countCompletedWork, for sessions started today: [local midnight, next local midnight).
  Task<int64_t> countCompletedWorkToday(std::optional<std::string> owner) const;
  Task<std::vector<PomodoroSession>> getPendingSync() const;  // deleted rows and every owner

  // Inserts, or updates the present columns of the session with the same id.
  Task<void> upsert(PomodoroSessionsCompanion change) const;
  Task<int64_t> updateEntry(std::string id, PomodoroSessionsCompanion change) const;
  // The delete stamp on every listed session in one statement; [] runs nothing.
  Task<int64_t> softDeleteMany(std::vector<std::string> ids) const;
  // Gives every owner-less session (deleted ones too) to the user, with the change stamp.
  Task<int64_t> claimOrphans(std::string userId) const;

 private:
  AppDatabase& _db;
  const Clock& _clock;
};

}  // namespace kelvara
