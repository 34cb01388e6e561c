#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/event_stream.h"
#include "app/base/scheduler.h"
#include "app/base/shared_lifetime.h"
#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/local/app_database.h"
#include "app/data/local/pomodoro_dao.h"
#include "app/data/local/pomodoro_session_row.h"
#include "app/data/sync/auth_source.h"

namespace kelvara {

// Session types and states as stored.
inline constexpr std::string_view kSessionTypeWork = "work";
inline constexpr std::string_view kSessionTypeBreak = "break";
inline constexpr std::string_view kSessionRunning = "running";
inline constexpr std::string_view kSessionCompleted = "completed";
inline constexpr std::string_view kSessionAbandoned = "abandoned";

// Work and break periods of the timer, from their start to their completion or abandonment.
// Rows are written with the signed-in user as owner (none: owner-less), and the counts and
// ranges see only that owner's rows. Every local write marks its rows for upload and is
// announced on writes() once it has finished, posted to the main loop; rows stored from the
// backend (applyFromRemote) are not announced. The repository checks no status: it does what
// it is asked.
class PomodoroRepository : public SharedLifetime {
 public:
  PomodoroRepository(AppDatabase& db, const AuthSource& auth, const Clock& clock, Scheduler& scheduler);
  PomodoroRepository(const PomodoroRepository&) = delete;
  PomodoroRepository& operator=(const PomodoroRepository&) = delete;

  // A new running session of `type` ("work" or "break") planned for `plannedMinutes`; its id.
  Task<std::string> startSession(int64_t plannedMinutes, std::optional<std::string> taskId, std::string type);
  // Ends it as completed at `endedAt` (the period's planned end when the timer knows it), now
  // when none. The note is cleared: the attribution step writes the one that stays.
  Task<void> completeSession(std::string id, std::optional<Instant> endedAt = std::nullopt);
  // Ends it as abandoned, keeping its note.
  Task<void> abandonSession(std::string id);
  // Sets the note (an empty text too); none clears it.
  Task<void> updateNote(std::string id, std::optional<std::string> note);
  // The session's note and first todo after attribution; none clears either.
  Task<void> attribute(std::string id, std::optional<std::string> note, std::optional<std::string> taskId);
  // Soft-deletes the listed sessions, whatever their owner, in one statement; [] does nothing.
  Task<void> deleteMany(std::vector<std::string> ids);
  // Gives every owner-less session, deleted ones too, to the user; announced only when a row changed.
  Task<void> claimOrphans(std::string userId);

  // The row whatever its owner or state, deleted ones too.
  Task<std::optional<PomodoroSession>> getById(std::string id) const;
  // Every row not yet uploaded, deleted ones and every owner included.
  Task<std::vector<PomodoroSession>> getPendingSync() const;
  // Stores a row from the backend as it comes (insert, or update of its present columns).
  // Whether it may replace the local row is the caller's decision.
  Task<void> applyFromRemote(PomodoroSessionsCompanion change);

  // The owner's live completed work sessions started within [from, to], newest first.
  Task<std::vector<PomodoroSession>> getCompletedWorkByDateRange(Instant from, Instant to) const;
  Task<int64_t> countCompletedWork() const;
  // Those started today: from local midnight to the next local midnight.
  Task<int64_t> countCompletedWorkToday() const;

  // One event per completed local write; it carries nothing.
  EventStream<>& writes() { return *_writes; }

 private:
  Task<void> update(std::string id, PomodoroSessionsCompanion change);
  void announceWrite();

  PomodoroDao _dao;
  const AuthSource& _auth;
  const Clock& _clock;
  Scheduler& _scheduler;
  // Shared with posted announcements, which must not outlive it.
  std::shared_ptr<EventStream<>> _writes = std::make_shared<EventStream<>>();
};

}  // namespace kelvara
