/*
 * Synchronises the signed-in user's rows with the backend, one run at a time. A run loads its
 * settings marks in one call and pulls every table from its cursors, or whole, or from a read-back
 * window. It then backfills tags once, pulls and pushes the profile, uploads the pending rows
 * through a RowUploads and reports a message. A cursor-owner key resets all marks when the account
 * changes. Pending-row reads are skipped while the database version equals the one at which only
 * unsendable rows remained.
 */
#include "app/data/sync/supabase_sync_service.h"

#include <set>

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
#include "app/data/local/settings_dao.h"
#include "app/data/repositories/pomodoro_repository.h"
#include "app/data/repositories/profile_repository.h"
#include "app/data/repositories/session_attribution_repository.h"
#include "app/data/repositories/settings_keys.h"
#include "app/data/repositories/settings_repository.h"
#include "app/data/repositories/task_repository.h"
#include "app/data/sync/sync_diagnostics.h"
#include "app/data/sync/sync_row_codec.h"
#include "app/l10n/app_localizations.h"

namespace kelvara {

using nlohmann::json;
using namespace settings_keys;

namespace {

// The user whose rows the cursors describe; other users start from no cursor.
constexpr char kSyncCursorOwner[] = "_sync_cursor_owner";

}  // namespace

// Every coroutine here calls shared_from_this, which needs the object owned by a shared_ptr, so
// the constructor is private and only create builds one.
std::shared_ptr<SupabaseSyncService> SupabaseSyncService::create(SupabaseSyncParts parts) {
  return std::shared_ptr<SupabaseSyncService>(new SupabaseSyncService(std::move(parts)));
}

// The DAOs use *_parts.db after _parts was moved in; this is valid because _parts is declared
// before them.
SupabaseSyncService::SupabaseSyncService(SupabaseSyncParts parts)
    : _parts(std::move(parts)),
      _taskDao(*_parts.db, *_parts.clock),
      _seriesDao(*_parts.db, *_parts.clock),
      _sessionDao(*_parts.db, *_parts.clock),
      _attributionDao(*_parts.db, *_parts.clock),
      _profileDao(*_parts.db) {}

// The pending counts come from three repository reads in turn; pending series rows are not
// counted.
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
  // Callers arriving during a run all wait on the single run that starts after it. Three triggers
  // during one run therefore cause one extra run, not three.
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
  // Failures are caught so that the flag is always cleared and queued waiters always get their
  // run.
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
  // The queue is swapped out before the next run is detached, so triggers arriving during that run
  // wait for the one after it. The next run starts even when this one failed.
  if (!_nextRunWaiters.empty()) detach(runNext(std::exchange(_nextRunWaiters, {})), "sync run");
  // The failure is rethrown only after the flag and queue are handled; without one, status was
  // set, so the dereference holds.
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*status);
}

// Every waiter queued during the previous run gets the same result or the same exception.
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
  // Messages are Chinese only when the record's locale resolves to strings named "zh"; every other
  // locale gets English.
  const bool chinese = appStringsFor(loaded.record.locale)->localeName() == "zh";

  const auto user = _parts.client->currentUser();
  // With no signed-in user nothing is pulled or pushed; the pending counts come back with a log-in
  // prompt.
  if (!user) {
    SyncStatus pending = co_await status();
    pending.message = chinese ? "请先登录" : "Please log in first";
    co_return pending;
  }
  const std::string userId = user->id;

  const RunMarks marks = co_await takeRunMarks(userId, std::move(loaded.strings));
  // Example: a whole read that stopped part-way yesterday is resumed even if the last finished one
  // was an hour ago.
  const bool whole = marks.wholeReadUnfinished || wholeReadDue(marks.lastWholeRead);
  const bool readBack = readBackDue();
  // The schedule learns that the pull started before it runs and that it completed after. A pull
  // that throws skips pullCompleted, and runNow calls pullFailed instead.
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
    // Until the key is "1", every local task with tags gets syncedAt cleared so that it uploads
    // again. The key is written only after the clear, so a failure retries on the next run.
    if (done != "1") {
      const int64_t cleared = co_await _parts.taskRepo->clearSyncedAtWhereTagsPresent();
      debugLog("tags-backfill: cleared syncedAt on " + std::to_string(cleared) +
               " local tasks with tags");
      co_await _parts.settingsRepo->setString(std::string(kTagsBackfillDone), "1");
    }
  } catch (...) {
    debugLog(diagnosticWithTrace("tags-backfill failed: ", describeCurrentException()));
  }

  // Profile failures, like the backfill's, are logged and do not stop the row uploads.
  try {
    co_await pullProfile();
  } catch (...) {
    debugLog(diagnosticWithTrace("pullProfile failed: ", describeCurrentException()));
  }
  // pushProfile, then the pending rows; when the profile needs no upload, its look-up and the
  // pending reads are one database call.
  std::optional<PendingRows> read;
  try {
    // The user is looked up again after the awaits above; with none signed in now, both the
    // combined read and the push are skipped.
    if (const auto user = _parts.client->currentUser()) {
      ProfileAndPendingRows found = co_await readProfileAndPendingRows(user->id);
      // A missing or already synced profile needs no upload, so the pending rows from the same
      // call are used. Otherwise the profile is pushed and read stays empty.
      if (!found.profile || found.profile->syncedAt) {
        read = std::move(found.pending);
      } else {
        co_await pushFoundProfile(user->id, std::move(found.profile));
      }
    }
  } catch (...) {
    debugLog(diagnosticWithTrace("pushProfile threw: ", describeCurrentException()));
  }
  // This also runs when the combined read or the push threw, so the uploads always get a read made
  // after the profile push.
  if (!read) read = co_await readPendingRows();
  _unsendable->forUser(userId);
  RowUploads::Parts uploadParts{_parts.client, _parts.db, _parts.clock};
  // The uploads get the series-edit marks read with the pending rows and share _unsendable with
  // later runs.
  auto uploads = std::make_shared<RowUploads>(std::move(uploadParts), userId, std::move(read->seriesEdits), _unsendable);
  co_await uploadPending(uploads, std::move(*read));
  // The pending counts are zero here; what the run moved goes into the message.
  co_return SyncStatus{true, 0, 0, 0, runMessage(chinese, received, *uploads)};
}

std::string SupabaseSyncService::runMessage(bool chinese, const PullCounts& received, const RowUploads& uploads) {
  // Rows stored here by the pull, and rows the backend took or whose backend row was taken.
  const int64_t t = uploads.accepted("tasks") + received.tasks;
  const int64_t s = uploads.accepted("pomodoro_sessions") + received.sessions;
  const RowUploads::Tally& tally = uploads.tally();
  const UploadRefusals& refusals = uploads.refusals();
  const int64_t refused = refusals.count();
  const auto n = [](int64_t count) { return std::to_string(count); };
  if (t + s == 0 && refused == 0 && tally.unreadable == 0) return chinese ? "已是最新" : "Up to date";
  std::string message = chinese ? "已同步 " + n(t) + " 个土豆、" + n(s) + " 个番茄"
                    : "Synced " + n(t) + " todo(s), " + n(s) + " pomodoro(s)";
  // When uploads stopped after repeated alike refusals, the held-back rows are reported as well;
  // otherwise only a non-zero refused count is added.
  if (refusals.stopped()) {
    message += chinese ? "；服务器以同样理由接连拒绝了 " + n(refused) + " 条，上传已停止，另有 " + n(tally.heldBack) +
                             " 条未上传，均留待下次"
                       : "; uploads stopped after " + n(refused) + " row(s) refused alike by the backend, " +
                             n(tally.heldBack) + " row(s) held back, all kept pending";
  } else if (refused > 0) {
    message += chinese ? "；" + n(refused) + " 条被服务器拒绝，留待下次"
                       : "; " + n(refused) + " row(s) refused by the backend, kept pending";
  }
  if (tally.unreadable > 0) {
    message += chinese ? "；" + n(tally.unreadable) + " 条在服务器上有本版本读不了的较新版本，保持原样"
                       : "; " + n(tally.unreadable) +
                             " row(s) left as they are: the backend's newer row cannot be read by this version";
  }
  return message;
}

// ---- pull ----

namespace {

// A stored cursor that does not parse counts as absent; a valid one is re-formatted from its
// parsed value.
std::optional<std::string> cursorFrom(const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  const auto cursor = parsePullCursor(*stored);
  if (!cursor) return std::nullopt;
  return formatPullCursor(*cursor);
}

}  // namespace

// takeRunMarks reads the values by index, so the order matters. Index 0 is the owner, 1–4 the
// cursors, 5 the backfill mark, 6 the whole-read time, and 7–10 each table's unfinished whole-read
// position.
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

// The feed counts as joined only when a channel exists and reports joined.
bool SupabaseSyncService::feedJoined() const { return _channel && _channel->joined(); }

bool SupabaseSyncService::readBackDue() {
  const Micros suspended = _parts.suspendedTime ? _parts.suspendedTime() : suspendedTimeSinceBoot();
  // The two clocks are read a moment apart: only a real sleep moves the difference by a second.
  if (_suspendedAtLastRun && suspended - *_suspendedAtLastRun > std::chrono::seconds(1)) _readBack.noteSuspended();
  // This is recorded on every call, so the next comparison sees only sleep since this run; the
  // first call only records.
  _suspendedAtLastRun = suspended;
  return _readBack.readBackDue(_parts.clock->now(), feedJoined());
}

bool SupabaseSyncService::wholeReadDue(std::optional<Instant> lastWholeRead) const {
  if (!lastWholeRead) return true;
  // Example: a mark 23 hours old is not due, one 24 hours old is due, and one an hour in the
  // future is due.
  const Instant now = _parts.clock->now();
  // A mark ahead of the clock (the clock was set back) does not put the re-read off.
  return now < *lastWholeRead || now - *lastWholeRead >= kWholeReadInterval;
}

Task<SupabaseSyncService::RunMarks> SupabaseSyncService::takeRunMarks(
    std::string userId, std::vector<std::optional<std::string>> stored) {
  auto self = shared_from_this();
  // The backfill mark is returned on both paths, since the account reset below leaves it
  // untouched.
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
    // All marks are cleared and the owner is set in one write. With no whole-read time returned,
    // wholeReadDue makes this user's first run read every table whole.
    co_await _parts.settingsRepo->setStrings(std::move(entries));
    co_return RunMarks{PullCursors{}, backfillDone};
  }
  std::optional<Instant> lastWholeRead;
  if (stored[6]) lastWholeRead = parseInstantLenient(*stored[6]);
  bool unfinished = false;
  // Any non-empty per-table position means a whole read stopped part-way; the empty strings
  // written by the reset count as none.
  for (size_t i = 7; i <= 10; ++i) unfinished = unfinished || !stored[i].value_or("").empty();
  co_return RunMarks{PullCursors{{cursorFrom(stored[1]), stored[7]},
                                 {cursorFrom(stored[2]), stored[8]},
                                 {cursorFrom(stored[3]), stored[9]},
                                 {cursorFrom(stored[4]), stored[10]}},
                     backfillDone, lastWholeRead, unfinished};
}

// ---- upload ----

SupabaseSyncService::PendingRows SupabaseSyncService::pendingRowsOn(Connection& connection) {
  // Read before the rows: a change made after this read gives another version next time.
  // (No transaction: committing even an empty one moves the version.)
  const uint32_t version = connection.dataVersion();
  // At the version of a read that found nothing pending, the four table scans are skipped and the
  // empty rows carry no version.
  if (_nothingPendingAt == version) return PendingRows{};
  PendingRows rows{awaitInline(_taskDao.getPendingSync()), awaitInline(_sessionDao.getPendingSync()),
                   awaitInline(_attributionDao.getPendingSync()), awaitInline(_seriesDao.getPendingSync())};
  rows.version = version;
  if (!rows.todos.empty()) {
    const SettingsDao settings(*_parts.db);
    rows.seriesEdits = SeriesEditMarks::loadFrom(settings);
    // Marks of rows no longer pending (uploaded whole, replaced by the pull, deleted) would stay for good.
    std::set<std::string> pendingIds;
    for (const auto& row : rows.todos) pendingIds.insert(row.id);
    // The pruned marks are written back only when keepOnly returns true.
    if (rows.seriesEdits.keepOnly(pendingIds)) rows.seriesEdits.storeIn(settings);
  }
  // An empty read records its version so that later reads at it are skipped; any pending row
  // clears the record.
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

Task<void> SupabaseSyncService::uploadPending(std::shared_ptr<RowUploads> uploads, PendingRows pending) {
  auto self = shared_from_this();
  co_await uploads->upload<SeriesUploadKind>(std::move(pending.series));
  co_await uploads->upload<TaskUploadKind>(std::move(pending.todos));
  co_await uploads->upload<SessionUploadKind>(std::move(pending.sessions));
  try {
    co_await uploads->upload<AttributionUploadKind>(std::move(pending.attributions));
  } catch (...) {
    debugLog(diagnosticWithTrace("attributions push failed (remote table missing?): ",
                                 describeCurrentException()));
  }
  // When every row read was unsendable, the version is recorded through the database worker, the
  // only place _nothingPendingAt is touched. Skipped reads carry no version and record nothing.
  if (uploads->onlyUnsendable() && pending.version) {
    auto work = [this, version = *pending.version](Connection&) { _nothingPendingAt = version; };
    co_await _parts.db->run(std::move(work));
  }
}

}  // namespace kelvara
