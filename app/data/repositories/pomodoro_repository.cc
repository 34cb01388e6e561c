/*
 * Stores timer sessions through PomodoroDao and tells listeners about local writes. startSession
 * inserts a running row; completeSession, abandonSession, updateNote and attribute send partial
 * changes through update. Each local write then calls announceWrite, which posts an event on
 * writes() to the scheduler. Reads and counts are filtered to the signed-in user at call time, and
 * each coroutine holds keepAlive() so the repository and what it refers to outlive its waits.
 */
#include "app/data/repositories/pomodoro_repository.h"

#include <utility>

#include "app/base/uuid.h"
#include "app/data/local/dao_support.h"

namespace kelvara {

PomodoroRepository::PomodoroRepository(AppDatabase& db, const AuthSource& auth, const Clock& clock,
                                       Scheduler& scheduler)
    : _dao(db, clock), _auth(auth), _clock(clock), _scheduler(scheduler) {}

Task<std::string> PomodoroRepository::startSession(int64_t plannedMinutes, std::optional<std::string> taskId,
                                                   std::string type) {
  // Holding this across the co_await keeps the repository alive until the coroutine finishes.
  const auto alive = keepAlive();
  const Instant now = _clock.now();
  std::string id = uuidV4();
  PomodoroSessionsCompanion rest;
  rest.taskId = std::move(taskId);
  rest.note = std::nullopt;
  rest.endedAt = std::nullopt;
  // With nobody signed in the owner is none, and claimOrphans can later give the row to a user.
  rest.userId = _auth.currentUserId();
  rest.deletedAt = std::nullopt;
  rest.syncedAt = std::nullopt;
  // The same `now` fills all three instant arguments, so they hold exactly the same value.
  auto row = PomodoroSessionsCompanion::insert(id, std::move(type), now, plannedMinutes, std::string(kSessionRunning),
                                               now, now, std::move(rest));
  // The announcement comes only after the upsert has finished; if the upsert throws, nothing is
  // announced.
  co_await _dao.upsert(std::move(row));
  announceWrite();
  co_return id;
}

Task<void> PomodoroRepository::completeSession(std::string id, std::optional<Instant> endedAt) {
  const auto alive = keepAlive();
  const Instant now = _clock.now();
  // The change starts from the stamp that dao::changeStamp builds from now; only the fields set
  // after it are added.
  PomodoroSessionsCompanion change = dao::changeStamp<PomodoroSessionsCompanion>(now);
  change.endedAt = endedAt.value_or(now);
  change.status = std::string(kSessionCompleted);
  // Setting none writes a null, which is different from leaving the note unset as abandonSession
  // does.
  change.note = std::nullopt;
  co_await update(std::move(id), std::move(change));
}

Task<void> PomodoroRepository::abandonSession(std::string id) {
  const auto alive = keepAlive();
  const Instant now = _clock.now();
  PomodoroSessionsCompanion change = dao::changeStamp<PomodoroSessionsCompanion>(now);
  change.endedAt = now;
  change.status = std::string(kSessionAbandoned);
  co_await update(std::move(id), std::move(change));
}

Task<void> PomodoroRepository::updateNote(std::string id, std::optional<std::string> note) {
  const auto alive = keepAlive();
  PomodoroSessionsCompanion change = dao::changeStamp<PomodoroSessionsCompanion>(_clock.now());
  change.note = std::move(note);
  co_await update(std::move(id), std::move(change));
}

Task<void> PomodoroRepository::attribute(std::string id, std::optional<std::string> note,
                                         std::optional<std::string> taskId) {
  const auto alive = keepAlive();
  PomodoroSessionsCompanion change = dao::changeStamp<PomodoroSessionsCompanion>(_clock.now());
  change.taskId = std::move(taskId);
  change.note = std::move(note);
  co_await update(std::move(id), std::move(change));
}

Task<void> PomodoroRepository::deleteMany(std::vector<std::string> ids) {
  const auto alive = keepAlive();
  // An empty list returns before the DAO is called, so no statement runs and nothing is announced.
  if (ids.empty()) co_return;
  co_await _dao.softDeleteMany(std::move(ids));
  announceWrite();
}

Task<void> PomodoroRepository::claimOrphans(std::string userId) {
  const auto alive = keepAlive();
  const int64_t changed = co_await _dao.claimOrphans(std::move(userId));
  // The DAO reports how many rows it changed, so a claim that finds no owner-less rows stays
  // silent.
  if (changed > 0) announceWrite();
}

Task<std::optional<PomodoroSession>> PomodoroRepository::getById(std::string id) const {
  const auto alive = keepAlive();
  co_return co_await _dao.getById(std::move(id));
}

Task<std::vector<PomodoroSession>> PomodoroRepository::getPendingSync() const {
  const auto alive = keepAlive();
  co_return co_await _dao.getPendingSync();
}

Task<void> PomodoroRepository::applyFromRemote(PomodoroSessionsCompanion change) {
  const auto alive = keepAlive();
  co_await _dao.upsert(std::move(change));
}

Task<std::vector<PomodoroSession>> PomodoroRepository::getCompletedWorkByDateRange(Instant from, Instant to) const {
  const auto alive = keepAlive();
  // The owner is read on each call, so the same repository follows sign-in and sign-out.
  std::optional<std::string> owner = _auth.currentUserId();
  co_return co_await _dao.getCompletedWorkByDateRange(from, to, std::move(owner));
}

Task<int64_t> PomodoroRepository::countCompletedWork() const {
  const auto alive = keepAlive();
  std::optional<std::string> owner = _auth.currentUserId();
  co_return co_await _dao.countCompletedWork(std::move(owner));
}

Task<int64_t> PomodoroRepository::countCompletedWorkToday() const {
  const auto alive = keepAlive();
  std::optional<std::string> owner = _auth.currentUserId();
  co_return co_await _dao.countCompletedWorkToday(std::move(owner));
}

// An update of an id without a row changes nothing and is still announced.
Task<void> PomodoroRepository::update(std::string id, PomodoroSessionsCompanion change) {
  const auto alive = keepAlive();
  co_await _dao.updateEntry(std::move(id), std::move(change));
  announceWrite();
}

void PomodoroRepository::announceWrite() {
  // Only a weak reference goes into the posted task. If the repository has been destroyed before
  // the task runs, lock() fails and nothing is emitted.
  std::weak_ptr<EventStream<>> writes = _writes;
  _scheduler.post([writes] {
    if (auto stream = writes.lock()) stream->emit();
  });
}

}  // namespace kelvara
