#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/local/app_database.h"
#include "app/data/local/session_attribution_row.h"

namespace kelvara {

// Every query and write on `session_attributions` in normal operation, keyed by the pair
// (session, todo). No read is owner-scoped. Stateless; announces nothing.
class SessionAttributionDao {
 public:
  SessionAttributionDao(AppDatabase& db, const Clock& clock) : _db(db), _clock(clock) {}

  // Live links of any of the sessions; [] runs nothing.
  Task<std::vector<SessionAttribution>> getForSessions(std::vector<std::string> sessionIds) const;
  Task<std::vector<SessionAttribution>> getBySession(std::string sessionId) const;  // live, oldest first
  Task<std::optional<SessionAttribution>> getBySessionAndTask(std::string sessionId,
                                                              std::string taskId) const;  // deleted too
  // Live links of the todo, over all sessions (whatever became of them).
  Task<int64_t> countLiveForTask(std::string taskId) const;
  Task<std::vector<SessionAttribution>> getPendingSync() const;  // deleted rows included

  // Inserts, or updates the present columns of the existing pair.
  Task<void> upsert(SessionAttributionsCompanion change) const;
  // Stamped with the operation's instant (it runs inside the links' transaction).
  Task<int64_t> softDelete(std::string sessionId, std::string taskId, Instant now) const;

 private:
  AppDatabase& _db;
  const Clock& _clock;
};

}  // namespace kelvara
