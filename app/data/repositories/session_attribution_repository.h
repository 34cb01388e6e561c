#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/event_stream.h"
#include "app/base/scheduler.h"
#include "app/base/shared_lifetime.h"
#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/local/app_database.h"
#include "app/data/local/session_attribution_dao.h"
#include "app/data/local/session_attribution_row.h"
#include "app/data/local/task_dao.h"
#include "app/data/sync/auth_source.h"

namespace kelvara {

// The links between finished work sessions and the todos they count for, one row per pair,
// soft-deleted rather than removed. A link keeps the owner signed in when it was made; reads
// see every owner. Local changes are announced on writes() once they have finished, posted
// to the main loop; links stored from the backend are not announced.
class SessionAttributionRepository : public SharedLifetime {
 public:
  SessionAttributionRepository(AppDatabase& db, const AuthSource& auth, const Clock& clock, Scheduler& scheduler);
  SessionAttributionRepository(const SessionAttributionRepository&) = delete;
  SessionAttributionRepository& operator=(const SessionAttributionRepository&) = delete;

  // Makes the session's live links those of `taskIds` (duplicates count once): removes the
  // unwanted ones, oldest first, then links the new ones in the given order, reviving a
  // removed row of the same pair. Gives the todos whose links changed, removed ones first,
  // each once. Each of them gets its count of completed pomodoros (its live links) written
  // in the same transaction, marked for upload. Announced once when anything changed.
  // Runs as one transaction: a failure changes neither links nor counts.
  Task<std::vector<std::string>> setAttribute(std::string sessionId, std::vector<std::string> taskIds);

  // The live links of those sessions, in no particular order.
  Task<std::vector<SessionAttribution>> getForSessions(std::vector<std::string> sessionIds) const;
  // The todo's live links over all sessions, whatever the sessions' own state.
  Task<int64_t> countLiveForTask(std::string taskId) const;
  // The link of that pair, removed or not.
  Task<std::optional<SessionAttribution>> getBySessionAndTask(std::string sessionId, std::string taskId) const;
  // Every link not yet uploaded, removed ones included.
  Task<std::vector<SessionAttribution>> getPendingSync() const;
  // Stores a link from the backend as it comes; whether it may replace the local one is the
  // caller's decision.
  Task<void> applyFromRemote(SessionAttributionsCompanion change);

  // One event per completed local change; it carries nothing.
  EventStream<>& writes() { return *_writes; }

 private:
  void announceWrite();

  AppDatabase& _db;
  SessionAttributionDao _dao;
  TaskDao _tasks;  // the todos' counts of completed pomodoros
  const AuthSource& _auth;
  const Clock& _clock;
  Scheduler& _scheduler;
  // Shared with posted announcements, which must not outlive it.
  std::shared_ptr<EventStream<>> _writes = std::make_shared<EventStream<>>();
};

}  // namespace kelvara
