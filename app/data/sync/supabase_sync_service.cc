#include "app/data/sync/supabase_sync_service.h"

#include <nlohmann/json.hpp>

#include "app/base/log.h"
#include "app/base/suspended_time.h"
#include "app/base/started_task.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/backend/realtime_client.h"
#include "app/data/backend/rest_request.h"
#include "app/data/local/app_database.h"
#include "app/data/local/await_inline.h"
#include "app/data/repositories/pomodoro_repository.h"
#include "app/data/repositories/profile_repository.h"
#include "app/data/repositories/session_attribution_repository.h"
#include "app/data/repositories/settings_keys.h"
#include "app/data/repositories/settings_repository.h"
#include "app/data/repositories/task_repository.h"
#include "app/data/sync/conditional_upload.h"
#include "app/data/sync/sync_diagnostics.h"
#include "app/data/sync/sync_row_codec.h"
#include "app/data/sync/upload_refusals.h"
#include "app/l10n/app_localizations.h"

namespace kelvara {

using nlohmann::json;
using namespace settings_keys;

namespace {

// The user whose rows the cursors describe; other users start from no cursor.
constexpr char kSyncCursorOwner[] = "_sync_cursor_owner";

bool ownedByUserOrNobody(const std::optional<std::string>& owner, const std::string& userId) {
  return !owner || *owner == userId;
}

}  // namespace

std::shared_ptr<SupabaseSyncService> SupabaseSyncService::create(SupabaseSyncParts parts) {
  return std::shared_ptr<SupabaseSyncService>(new SupabaseSyncService(std::move(parts)));
}

SupabaseSyncService::SupabaseSyncService(SupabaseSyncParts parts)
    : _parts(std::move(parts)),
      _taskDao(*_parts.db, *_parts.clock),
      _seriesDao(*_parts.db, *_parts.clock),
      _sessionDao(*_parts.db, *_parts.clock),
      _attributionDao(*_parts.db, *_parts.clock),
      _profileDao(*_parts.db) {}

Task<SyncStatus> SupabaseSyncService::status() {
  auto self = shared_from_this();
  const auto todos = co_await _parts.taskRepo->getPendingSync();
  const auto sessions = co_await _parts.pomodoroRepo->getPendingSync();
  const auto attributions = co_await _parts.attributionRepo->getPendingSync();
  co_return SyncStatus{true, static_cast<int>(todos.size()), static_cast<int>(sessions.size()),
                       static_cast<int>(attributions.size()), std::nullopt};
}

Task<SyncStatus> SupabaseSyncService::syncNow() {
  auto self = shared_from_this();
  if (_runInProgress) {
    // One more run after this one, shared by every trigger that comes meanwhile.
    Completion<SyncStatus> next;
    _nextRunWaiters.push_back(next);
    co_return co_await next;
  }
  co_return co_await runNow();
}

Task<SyncStatus> SupabaseSyncService::runNow() {
  auto self = shared_from_this();
  _runInProgress = true;
  std::optional<SyncStatus> status;
  std::exception_ptr failure;
  try {
    status = co_await run();
  } catch (...) {
    failure = std::current_exception();
    // This device may have missed what the failed run would have read.
    _readBack.pullFailed();
  }
  _runInProgress = false;
  if (!_nextRunWaiters.empty()) detach(runNext(std::exchange(_nextRunWaiters, {})), "sync run");
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*status);
}

Task<void> SupabaseSyncService::runNext(std::vector<Completion<SyncStatus>> waiters) {
  auto self = shared_from_this();
  try {
    const SyncStatus status = co_await runNow();
    for (auto& waiter : waiters) waiter.setValue(status);
  } catch (...) {
    for (auto& waiter : waiters) waiter.setError(std::current_exception());
  }
}

Task<SyncStatus> SupabaseSyncService::run() {
  auto self = shared_from_this();
  // The record and the keys the run reads before its pull, in one database call.
  SettingsRepository::RecordAndStrings loaded = co_await _parts.settingsRepo->loadWith(runMarkKeys());
  const bool chinese = appStringsFor(loaded.record.locale)->localeName() == "zh";

  const auto user = _parts.client->currentUser();
  if (!user) {
    SyncStatus pending = co_await status();
    pending.message = chinese ? "请先登录" : "Please log in first";
    co_return pending;
  }
  const std::string userId = user->id;

  const RunMarks marks = co_await takeRunMarks(userId, std::move(loaded.strings));
  const bool whole = marks.wholeReadUnfinished || wholeReadDue(marks.lastWholeRead);
  const bool readBack = readBackDue();
  const ReadBackSchedule::PullStart started = _readBack.pullStarted(_parts.clock->now(), feedJoined(), readBack || whole);
  const PullCounts received = co_await pull(userId, marks.cursors, whole, readBack);
  _readBack.pullCompleted(started);

  try {
    // Read again unless done: another run may have done it while this one pulled.
    std::optional<std::string> done;
    if (marks.tagsBackfillDone) {
      done = "1";
    } else {
      done = co_await _parts.settingsRepo->getString(std::string(kTagsBackfillDone));
    }
    if (done != "1") {
      const int64_t cleared = co_await _parts.taskRepo->clearSyncedAtWhereTagsPresent();
      debugLog("tags-backfill: cleared syncedAt on " + std::to_string(cleared) +
               " local tasks with tags");
      co_await _parts.settingsRepo->setString(std::string(kTagsBackfillDone), "1");
    }
  } catch (...) {
    debugLog(diagnosticWithTrace("tags-backfill failed: ", describeCurrentException()));
  }

  try {
    co_await pullProfile();
  } catch (...) {
    debugLog(diagnosticWithTrace("pullProfile failed: ", describeCurrentException()));
  }
  // pushProfile, then the pending rows; when the profile needs no upload, its look-up and the
  // pending reads are one database call.
  std::optional<PendingRows> read;
  try {
    if (const auto user = _parts.client->currentUser()) {
      ProfileAndPendingRows found = co_await readProfileAndPendingRows(user->id);
      if (!found.profile || found.profile->syncedAt) {
        read = std::move(found.pending);
      } else {
        co_await pushFoundProfile(user->id, std::move(found.profile));
      }
    }
  } catch (...) {
    debugLog(diagnosticWithTrace("pushProfile threw: ", describeCurrentException()));
  }
  if (!read) read = co_await readPendingRows();
  PendingRows& pending = *read;
  UploadRefusals refusals;
  co_await uploadSeries(userId, std::move(pending.series), &refusals);
  const int64_t todos = co_await uploadTasks(userId, std::move(pending.todos), &refusals);
  const int64_t sessions = co_await uploadSessions(userId, std::move(pending.sessions), &refusals);
  try {
    co_await uploadAttributions(userId, std::move(pending.attributions), &refusals);
  } catch (...) {
    debugLog(diagnosticWithTrace("attributions push failed (remote table missing?): ",
                                 describeCurrentException()));
  }

  const int64_t t = todos + received.tasks;
  const int64_t s = sessions + received.sessions;
  SyncStatus result{true, 0, 0, 0, std::nullopt};
  if (t + s != 0) {
    result.message = chinese ? "已同步 " + std::to_string(t) + " 个土豆、" + std::to_string(s) + " 个番茄"
                             : "Synced " + std::to_string(t) + " todo(s), " + std::to_string(s) +
                                   " pomodoro(s)";
  } else {
    result.message = chinese ? "已是最新" : "Up to date";
  }
  const std::string refused = std::to_string(refusals.count());
  if (refusals.stopped()) {
    *result.message += chinese ? "；服务器以同样理由接连拒绝了 " + refused + " 条，上传已停止，其余留待下次"
                               : "; uploads stopped after " + refused +
                                     " row(s) refused alike by the backend, the rest kept pending";
  } else if (refusals.count() > 0) {
    *result.message += chinese ? "；" + refused + " 条被服务器拒绝，留待下次"
                               : "; " + refused + " row(s) refused by the backend, kept pending";
  }
  co_return result;
}

// ---- pull ----

namespace {

std::optional<std::string> cursorFrom(const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  const auto cursor = parsePullCursor(*stored);
  if (!cursor) return std::nullopt;
  return formatPullCursor(*cursor);
}

}  // namespace

std::vector<std::string> SupabaseSyncService::runMarkKeys() {
  return {kSyncCursorOwner,
          std::string(kSyncCursorTaskSeries),
          std::string(kSyncCursorTasks),
          std::string(kSyncCursorSessions),
          std::string(kSyncCursorAttributions),
          std::string(kTagsBackfillDone),
          std::string(kSyncWholeReadAt),
          std::string(kSyncWholeReadTaskSeries),
          std::string(kSyncWholeReadTasks),
          std::string(kSyncWholeReadSessions),
          std::string(kSyncWholeReadAttributions)};
}

bool SupabaseSyncService::feedJoined() const { return _channel && _channel->joined(); }

bool SupabaseSyncService::readBackDue() {
  const Micros suspended = _parts.suspendedTime ? _parts.suspendedTime() : suspendedTimeSinceBoot();
  // The two clocks are read a moment apart: only a real sleep moves the difference by a second.
  if (_suspendedAtLastRun && suspended - *_suspendedAtLastRun > std::chrono::seconds(1)) _readBack.noteSuspended();
  _suspendedAtLastRun = suspended;
  return _readBack.readBackDue(_parts.clock->now(), feedJoined());
}

bool SupabaseSyncService::wholeReadDue(std::optional<Instant> lastWholeRead) const {
  if (!lastWholeRead) return true;
  const Instant now = _parts.clock->now();
  // A mark ahead of the clock (the clock was set back) does not put the re-read off.
  return now < *lastWholeRead || now - *lastWholeRead >= kWholeReadInterval;
}

Task<SupabaseSyncService::RunMarks> SupabaseSyncService::takeRunMarks(
    std::string userId, std::vector<std::optional<std::string>> stored) {
  auto self = shared_from_this();
  const bool backfillDone = stored[5] == "1";
  if (stored[0] != userId) {
    // The cursors (if any) describe another account's rows: start that user from scratch.
    SettingsEntries entries{{std::string(kSyncCursorTaskSeries), ""},
                            {std::string(kSyncCursorTasks), ""},
                            {std::string(kSyncCursorSessions), ""},
                            {std::string(kSyncCursorAttributions), ""},
                            {std::string(kSyncWholeReadAt), ""},
                            {std::string(kSyncWholeReadTaskSeries), ""},
                            {std::string(kSyncWholeReadTasks), ""},
                            {std::string(kSyncWholeReadSessions), ""},
                            {std::string(kSyncWholeReadAttributions), ""},
                            {kSyncCursorOwner, userId}};
    co_await _parts.settingsRepo->setStrings(std::move(entries));
    co_return RunMarks{PullCursors{}, backfillDone};
  }
  std::optional<Instant> lastWholeRead;
  if (stored[6]) lastWholeRead = parseInstantLenient(*stored[6]);
  bool unfinished = false;
  for (size_t i = 7; i <= 10; ++i) unfinished = unfinished || !stored[i].value_or("").empty();
  co_return RunMarks{PullCursors{{cursorFrom(stored[1]), stored[7]},
                                 {cursorFrom(stored[2]), stored[8]},
                                 {cursorFrom(stored[3]), stored[9]},
                                 {cursorFrom(stored[4]), stored[10]}},
                     backfillDone, lastWholeRead, unfinished};
}

// ---- upload: one conditional write per row; what it leaves is stored only over an unchanged row ----

namespace {

std::string rowKey(const TaskSeriesRow& row) { return row.id; }
std::string rowKey(const TaskRow& row) { return row.id; }
std::string rowKey(const PomodoroSession& row) { return row.id; }
// An attribution fails alone when one of its two ids is a legacy one.
std::string rowKey(const SessionAttribution& row) {
  return looksLikeUuid(row.sessionId) ? row.taskId : row.sessionId;
}

BackendRowKey backendKey(const std::string& table, const TaskSeriesRow& row) { return {table, {{"id", row.id}}}; }
BackendRowKey backendKey(const std::string& table, const TaskRow& row) { return {table, {{"id", row.id}}}; }
BackendRowKey backendKey(const std::string& table, const PomodoroSession& row) { return {table, {{"id", row.id}}}; }
BackendRowKey backendKey(const std::string& table, const SessionAttribution& row) {
  return {table, {{"session_id", row.sessionId}, {"task_id", row.taskId}}, "session_id,task_id"};
}

// The backend refused the row itself: a 4xx other than a failed authentication, a missing table,
// a time-out or a rate limit; or any refusal of a row whose id the backend cannot take (a
// legacy id). Such a row fails alone.
bool refusedAlone(const BackendError& error, const std::string& id) {
  const int status = error.status();
  const bool rowRefused =
      status >= 400 && status < 500 && status != 401 && status != 404 && status != 408 && status != 429;
  return rowRefused || !looksLikeUuid(id);
}

// What tells one refusal from another. A legacy id is refused for itself, whatever the
// backend's state, and so is a value the backend cannot read as its column's type (22P02): rows
// naming one old non-uuid todo would otherwise be refused alike and stop every upload behind them.
std::string refusalKind(const BackendError& error, const std::string& id) {
  if (!looksLikeUuid(id) || error.code() == std::optional<std::string>("22P02")) return {};
  return std::to_string(error.status()) + " " + error.code().value_or("") + " " + error.message().value_or("");
}

}  // namespace

// A batch of write-backs is one commit: one disk sync per batch instead of one per row. A
// batch is committed once the one before it is, so the uploads wait for the disk only when
// it falls far behind.
constexpr size_t kWriteBackBatch = 100;
constexpr size_t kWriteBackBacklog = 2000;

Task<void> SupabaseSyncService::storeWriteBacks(std::vector<std::function<void()>> jobs) {
  auto self = shared_from_this();
  if (jobs.empty()) co_return;
  auto work = [jobs = std::move(jobs)](Connection&) {
    for (const auto& job : jobs) job();
  };
  co_await _parts.db->transaction(std::move(work));
}

// Commits a batch on the database worker while the caller goes on uploading; the returned
// completion ends with the commit.
Completion<void> SupabaseSyncService::startWriteBacks(std::vector<std::function<void()>> jobs) {
  return startNow(storeWriteBacks(std::move(jobs)), "sync write-back");
}

template <typename Row, typename ToWire, typename WriteBack>
Task<int64_t> SupabaseSyncService::uploadRows(std::string table, std::vector<Row> rows, ToWire toWire,
                                              WriteBack writeBack, UploadRefusals* refusals) {
  auto self = shared_from_this();
  // Counted as read, whether sent, refused, or held back by a stop.
  const auto count = static_cast<int64_t>(rows.size());
  if (refusals->stopped()) co_return count;
  std::vector<std::function<void()>> writeBacks;
  // At most one batch commits at a time, overlapping the next batch's uploads.
  std::optional<Completion<void>> storing;
  std::exception_ptr failure;
  for (const auto& row : rows) {
    try {
      std::string sent = toWire(row).dump();
      ConditionalUpload outcome = co_await uploadIfNewer(_parts.client, backendKey(table, row), sent, row.updatedAt);
      if (outcome.result == ConditionalUpload::Result::hidden) {
        // Another account's row under this key: the row's own refusal, never the backend's.
        refusals->noteRefused(table, rowKey(row), {},
                              "the backend holds a row of this key that this upload may not replace");
        continue;
      }
      // Stored or newer, the backend's row is the one to keep: marked uploaded, the local row
      // takes it.
      writeBacks.push_back(writeBack(row, std::move(sent), outcome.row));
      refusals->noteUploaded();
    } catch (const BackendError& error) {
      if (!refusedAlone(error, rowKey(row))) {
        failure = std::current_exception();
      } else if (refusals->noteRefused(table, rowKey(row), refusalKind(error, rowKey(row)), error.what())) {
        break;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) break;
    const bool previousStored = !storing || storing->done();
    if ((writeBacks.size() >= kWriteBackBatch && previousStored) || writeBacks.size() >= kWriteBackBacklog) {
      if (storing) co_await *std::exchange(storing, std::nullopt);
      storing = startWriteBacks(std::exchange(writeBacks, {}));
    }
  }
  // Rows already uploaded stay marked, also when this table's upload failed.
  if (storing) co_await *storing;
  co_await storeWriteBacks(std::move(writeBacks));
  if (failure) std::rethrow_exception(failure);
  co_return count;
}

SupabaseSyncService::PendingRows SupabaseSyncService::pendingRowsOn(Connection& connection) {
  // Read before the rows: a change made after this read gives another version next time.
  // (No transaction: committing even an empty one moves the version.)
  const uint32_t version = connection.dataVersion();
  if (_nothingPendingAt == version) return PendingRows{};
  PendingRows rows{awaitInline(_taskDao.getPendingSync()), awaitInline(_sessionDao.getPendingSync()),
                   awaitInline(_attributionDao.getPendingSync()), awaitInline(_seriesDao.getPendingSync())};
  _nothingPendingAt = rows.empty() ? std::optional<uint32_t>(version) : std::nullopt;
  return rows;
}

Task<SupabaseSyncService::PendingRows> SupabaseSyncService::readPendingRows() {
  auto self = shared_from_this();
  auto work = [this](Connection& connection) { return pendingRowsOn(connection); };
  co_return co_await _parts.db->run(std::move(work));
}

Task<SupabaseSyncService::ProfileAndPendingRows> SupabaseSyncService::readProfileAndPendingRows(
    std::string userId) {
  auto self = shared_from_this();
  auto work = [this, userId](Connection& connection) {
    auto profile = awaitInline(_profileDao.findByUserId(userId));
    return ProfileAndPendingRows{std::move(profile), pendingRowsOn(connection)};
  };
  co_return co_await _parts.db->run(std::move(work));
}

Task<void> SupabaseSyncService::uploadSeries(std::string userId, std::vector<TaskSeriesRow> pending,
                                             UploadRefusals* refusals) {
  auto self = shared_from_this();
  std::erase_if(pending, [&](const TaskSeriesRow& row) { return !ownedByUserOrNobody(row.userId, userId); });
  auto toWire = [userId](const TaskSeriesRow& row) { return seriesToWire(row, userId); };
  auto writeBack = [this, userId](const TaskSeriesRow& row, std::string sent, const json& returned) {
    TaskSeriesCompanion stored = seriesFromWire(returned, _parts.clock->now());
    return std::function<void()>([this, userId, id = row.id, sent = std::move(sent), stored = std::move(stored)] {
      const auto now = awaitInline(_seriesDao.getById(id));
      if (now && seriesToWire(*now, userId).dump() == sent) awaitInline(_seriesDao.upsert(stored));
    });
  };
  co_await uploadRows("task_series", std::move(pending), std::move(toWire), std::move(writeBack), refusals);
}

Task<int64_t> SupabaseSyncService::uploadTasks(std::string userId, std::vector<TaskRow> pending,
                                               UploadRefusals* refusals) {
  auto self = shared_from_this();
  std::erase_if(pending, [&](const TaskRow& row) { return !ownedByUserOrNobody(row.userId, userId); });
  auto toWire = [userId](const TaskRow& row) { return taskToWire(row, userId); };
  auto writeBack = [this, userId](const TaskRow& row, std::string sent, const json& returned) {
    TasksCompanion stored = taskFromWire(returned, _parts.clock->now());
    return std::function<void()>([this, userId, id = row.id, sent = std::move(sent), stored = std::move(stored)] {
      const auto now = awaitInline(_taskDao.getById(id));
      if (now && taskToWire(*now, userId).dump() == sent) awaitInline(_taskDao.upsert(stored));
    });
  };
  co_return co_await uploadRows("tasks", std::move(pending), std::move(toWire), std::move(writeBack), refusals);
}

Task<int64_t> SupabaseSyncService::uploadSessions(std::string userId, std::vector<PomodoroSession> pending,
                                                  UploadRefusals* refusals) {
  auto self = shared_from_this();
  std::erase_if(pending, [&](const PomodoroSession& row) { return !ownedByUserOrNobody(row.userId, userId); });
  auto toWire = [userId](const PomodoroSession& row) { return sessionToWire(row, userId); };
  auto writeBack = [this, userId](const PomodoroSession& row, std::string sent, const json& returned) {
    PomodoroSessionsCompanion stored = sessionFromWire(returned, _parts.clock->now());
    return std::function<void()>([this, userId, id = row.id, sent = std::move(sent), stored = std::move(stored)] {
      const auto now = awaitInline(_sessionDao.getById(id));
      if (now && sessionToWire(*now, userId).dump() == sent) awaitInline(_sessionDao.upsert(stored));
    });
  };
  co_return co_await uploadRows("pomodoro_sessions", std::move(pending), std::move(toWire), std::move(writeBack),
                                refusals);
}

Task<void> SupabaseSyncService::uploadAttributions(std::string userId, std::vector<SessionAttribution> pending,
                                                   UploadRefusals* refusals) {
  auto self = shared_from_this();
  std::erase_if(pending, [&](const SessionAttribution& row) { return !ownedByUserOrNobody(row.userId, userId); });
  auto toWire = [userId](const SessionAttribution& row) { return attributionToWire(row, userId); };
  auto writeBack = [this, userId](const SessionAttribution& row, std::string sent, const json& returned) {
    SessionAttributionsCompanion stored = attributionFromWire(returned, _parts.clock->now());
    return std::function<void()>(
        [this, userId, sessionId = row.sessionId, taskId = row.taskId, sent = std::move(sent),
         stored = std::move(stored)] {
          const auto now = awaitInline(_attributionDao.getBySessionAndTask(sessionId, taskId));
          if (now && attributionToWire(*now, userId).dump() == sent) awaitInline(_attributionDao.upsert(stored));
        });
  };
  co_await uploadRows("session_attributions", std::move(pending), std::move(toWire), std::move(writeBack), refusals);
}

}  // namespace kelvara
