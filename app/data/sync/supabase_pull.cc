// The pull of the backend synchronisation: each table walked in pages (TablePager), each page
// applied in one transaction by the rule of judgeRemoteRow.
#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/base/log.h"
#include "app/base/started_task.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/backend/rest_request.h"
#include "app/data/local/app_database.h"
#include "app/data/local/stored_precision.h"
#include "app/data/local/await_inline.h"
#include "app/data/local/table_statements.h"
#include "app/data/repositories/session_attribution_repository.h"
#include "app/data/repositories/settings_keys.h"
#include "app/data/repositories/settings_repository.h"
#include "app/data/repositories/task_repository.h"
#include "app/data/sync/supabase_sync_service.h"
#include "app/data/sync/sync_diagnostics.h"
#include "app/data/sync/remote_row_rule.h"
#include "app/data/sync/sync_row_codec.h"
#include "app/data/sync/table_pager.h"

namespace kelvara {

using nlohmann::json;
using namespace settings_keys;

struct SupabaseSyncService::PulledTable {
  PagedTable paged;
  std::string_view cursorKey;
  std::string_view wholeReadKey;
  std::map<RowKey, StoredSyncState> (*storedStates)(Connection& connection, const std::vector<RowKey>& keys);
  std::vector<bool> (SupabaseSyncService::*store)(Connection& connection, const PulledTable& table,
                                                  const PulledRows& rows, Instant now, AppliedRows& applied);
  const char* name() const { return paged.name; }
  const std::vector<std::string>& keyColumns() const { return paged.keyColumns; }
};

// Keyed as the local table, so the stamp look-up and the keys read off the wire cannot differ.
template <typename Table, typename Store>
SupabaseSyncService::PulledTable SupabaseSyncService::pulledTable(std::string_view cursorKey,
                                                                  std::string_view wholeReadKey, Store store) {
  return {PagedTable{Table::name.data(),
                     std::vector<std::string>(Table::primaryKey.begin(), Table::primaryKey.end())},
          cursorKey, wholeReadKey, &storedSyncStates<Table>, store};
}

const SupabaseSyncService::PulledTable SupabaseSyncService::kSeriesTable = pulledTable<TaskSeriesTable>(
    kSyncCursorTaskSeries, kSyncWholeReadTaskSeries, &SupabaseSyncService::storeRows<TaskSeriesCompanion, &seriesFromWire>);
// last_reminded_at is no column of the change: a stored reminder mark stays.
const SupabaseSyncService::PulledTable SupabaseSyncService::kTasksTable = pulledTable<TasksTable>(
    kSyncCursorTasks, kSyncWholeReadTasks, &SupabaseSyncService::storeRows<TasksCompanion, &taskFromWire>);
const SupabaseSyncService::PulledTable SupabaseSyncService::kSessionsTable = pulledTable<PomodoroSessionsTable>(
    kSyncCursorSessions, kSyncWholeReadSessions, &SupabaseSyncService::storeSessions);
const SupabaseSyncService::PulledTable SupabaseSyncService::kAttributionsTable =
    pulledTable<SessionAttributionsTable>(kSyncCursorAttributions, kSyncWholeReadAttributions,
                                          &SupabaseSyncService::storeAttributions);

namespace {

// A key column's text, or a conversion failure naming the table.
std::string keyText(const json& row, const char* table, const std::string& column) {
  if (row.is_object()) {
    auto it = row.find(column);
    if (it != row.end() && it->is_string()) return it->get<std::string>();
  }
  throw SyncRowError(std::string(table) + " row: " + column + " is missing or not a text");
}

// The row's key for diagnostics: "id", or "session_id/task_id"; "?" for a part that is absent.
std::string describeKey(const json& row, const std::vector<std::string>& columns) {
  std::string text;
  for (const auto& column : columns) {
    if (!text.empty()) text += "/";
    const json* value = row.is_object() && row.contains(column) ? &row[column] : nullptr;
    text += value && value->is_string() ? value->get<std::string>() : "?";
  }
  return text;
}

// Notes why a pulled row was left out (or raises it, for a realtime record).
void noteSkipped(std::vector<std::string>& skipped, bool raise, const char* table, const json& row,
                 const std::vector<std::string>& keyColumns, const std::string& why) {
  if (raise) throw SyncRowError(why);
  skipped.push_back(std::string("pulled ") + table + " row " + describeKey(row, keyColumns) +
                            " skipped: " + why);
}

// The stored text of a whole read's progress.
constexpr char kWholeReadDone[] = "done";

}  // namespace

// The whole read of a table goes on after where an unfinished one stopped; a table it has read
// whole is read from its cursor.
SupabaseSyncService::TableWalk SupabaseSyncService::tableWalk(const TableMarks& marks, bool wholeTables,
                                                              bool readBack) {
  TableWalk walk;
  if (marks.cursor) walk.cursor = parsePullCursor(*marks.cursor);
  walk.reach = readBack ? PullReach::readBack : PullReach::pastCursor;
  const std::string progress = marks.wholeRead.value_or("");
  if (wholeTables && progress != kWholeReadDone) {
    walk.reach = PullReach::whole;
    if (!progress.empty()) walk.resumeAfter = parsePullCursor(progress);
  }
  return walk;
}

Task<int64_t> SupabaseSyncService::pullTable(const PulledTable& table, std::string userId, TableWalk walk) {
  auto self = shared_from_this();
  TablePager pager(_parts.client, table.paged, userId);
  auto reached = std::make_shared<std::optional<PullCursor>>();
  TablePager::ApplyPage apply = [this, &table, reached](PageRows rows, PageMarks marks) {
    return applyPage(table, std::move(rows), std::move(marks), reached);
  };
  std::exception_ptr failure;
  int64_t counted = 0;
  try {
    counted = co_await pager.walk(walk.cursor, walk.reach, walk.resumeAfter, std::move(apply));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The next run goes on after the last page applied; nothing is saved for an account signed
    // out meanwhile (the check and the write's start are one step, the worker keeps the order).
    const auto user = _parts.client->currentUser();
    if (*reached && user && user->id == userId) {
      try {
        co_await _parts.settingsRepo->setString(std::string(table.wholeReadKey), formatPullCursor(**reached));
      } catch (...) {
        debugLog(diagnosticWithTrace("saving where the whole read stopped failed: ", describeCurrentException()));
      }
    }
    std::rethrow_exception(failure);
  }
  co_return counted;
}

Task<SupabaseSyncService::PullCounts> SupabaseSyncService::pull(std::string userId, PullCursors cursors,
                                                                bool wholeTables, bool readBack) {
  auto self = shared_from_this();
  // The tables a whole read has finished: marked done only when a later one fails, since a
  // read that completes clears every mark in one write.
  SettingsEntries finished;
  auto walkTable = [&](const PulledTable& table, const TableMarks& marks) -> Task<int64_t> {
    const TableWalk walk = tableWalk(marks, wholeTables, readBack);
    const int64_t counted = co_await pullTable(table, userId, walk);
    if (walk.reach == PullReach::whole) finished.emplace_back(std::string(table.wholeReadKey), kWholeReadDone);
    co_return counted;
  };
  int64_t tasks = 0;
  int64_t sessions = 0;
  std::exception_ptr failure;
  try {
    co_await walkTable(kSeriesTable, cursors.series);
    tasks = co_await walkTable(kTasksTable, cursors.tasks);
    sessions = co_await walkTable(kSessionsTable, cursors.sessions);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const auto user = _parts.client->currentUser();
    if (!finished.empty() && user && user->id == userId) {
      try {
        co_await _parts.settingsRepo->setStrings(std::move(finished));
      } catch (...) {
        debugLog(diagnosticWithTrace("saving the tables a whole read finished failed: ", describeCurrentException()));
      }
    }
    std::rethrow_exception(failure);
  }
  try {
    co_await walkTable(kAttributionsTable, cursors.attributions);
  } catch (...) {
    debugLog(diagnosticWithTrace("attributions pull failed (remote table missing?): ",
                                 describeCurrentException()));
  }
  if (wholeTables) {
    SettingsEntries entries{{std::string(kSyncWholeReadAt), formatUtcInstant(_parts.clock->now())}};
    for (const PulledTable* table : {&kSeriesTable, &kTasksTable, &kSessionsTable, &kAttributionsTable}) {
      entries.emplace_back(std::string(table->wholeReadKey), "");
    }
    co_await _parts.settingsRepo->setStrings(std::move(entries));
  }
  co_return PullCounts{tasks, sessions};
}

// ---- apply: the look-up and the store of a page are one transaction on the database worker ----

Task<int64_t> SupabaseSyncService::applyPage(const PulledTable& table, PageRows page, PageMarks marks,
                                             std::shared_ptr<std::optional<PullCursor>> reached) {
  auto self = shared_from_this();
  const Instant now = _parts.clock->now();
  auto work = [this, &table, &page, now](Connection& connection) {
    if (const auto* body = std::get_if<std::string>(&page)) page = parsePage(*body, table.name());
    const auto& rows = std::get<std::vector<json>>(page);
    return connection.transaction([&] { return applyRowsOn(connection, table, rows, now, AppliedRows()); });
  };
  AppliedRows applied = co_await _parts.db->run(std::move(work));
  const int64_t counted = applied.counted;
  co_await afterApplied(std::move(applied));
  if (marks.wholeRead) *reached = marks.wholeRead;
  // A whole walk's position rides along with a cursor that moved; alone it waits for a failure.
  if (marks.cursor) {
    SettingsEntries entries{{std::string(table.cursorKey), formatPullCursor(*marks.cursor)}};
    if (marks.wholeRead) entries.emplace_back(std::string(table.wholeReadKey), formatPullCursor(*marks.wholeRead));
    co_await _parts.settingsRepo->setStrings(std::move(entries));
  }
  co_return counted;
}

SupabaseSyncService::AppliedRows SupabaseSyncService::applyRowsOn(Connection& connection, const PulledTable& table,
                                                                  const std::vector<json>& rows, Instant now,
                                                                  AppliedRows applied) {
  // The stamped rows with their keys; the local rows are read once for the whole list.
  PulledRows stamped;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto stamp = remoteUpdatedAt(rows[i]);
    if (!stamp) continue;
    try {
      RowKey key;
      for (const auto& column : table.keyColumns()) key.push_back(keyText(rows[i], table.name(), column));
      stamped.push_back(PulledRow{&rows[i], std::move(key), *stamp});
    } catch (const SyncRowError& error) {
      noteSkipped(applied.skipped, applied.raiseSkipped, table.name(), rows[i], table.keyColumns(), error.what());
    }
  }
  // Only rows stored here are counted: a row kept or come back unchanged moved nothing.
  const std::vector<bool> stored = (this->*table.store)(connection, table, stamped, now, applied);
  for (const bool one : stored) applied.counted += one ? 1 : 0;
  return applied;
}

Task<void> SupabaseSyncService::afterApplied(AppliedRows applied) {
  auto self = shared_from_this();
  for (const auto& message : applied.skipped) debugLog(message);
  // One tick for the page, not one per session: each tick has the screens read again.
  if (_parts.onRemotePomodoroWrite && applied.sessionsStored > 0) _parts.onRemotePomodoroWrite();
  // Once per todo, in the order first named: the count is taken after all rows are stored.
  std::vector<std::string> done;
  for (auto& taskId : applied.recount) {
    if (std::find(done.begin(), done.end(), taskId) != done.end()) continue;
    done.push_back(taskId);
    co_await recomputeTaskCp(taskId);
  }
}

namespace {

// The rows judgeRemoteRow takes, converted by `fromWire` and fit to store: the local rows are read
// in one statement, their stamps and upload marks judged before anything is converted, and a row
// taken only where it differs is left out when the local row holds its values already. A row
// that cannot be converted is noted as skipped.
template <typename Companion>
std::vector<Companion> convertRows(Connection& connection, const char* table,
                                   const std::vector<std::string>& keyColumns,
                                   const std::vector<PulledRow>& rows,
                                   Companion (*fromWire)(const json&, Instant), Instant now,
                                   std::vector<bool>& converted, std::vector<std::string>& skipped, bool raise) {
  using Table = typename Companion::Table;
  std::vector<RowKey> keys;
  keys.reserve(rows.size());
  for (const auto& row : rows) keys.push_back(row.key);
  const auto localRows = storedRowsByKey<Table>(connection, keys);
  std::vector<Companion> changes;
  changes.reserve(rows.size());
  converted.assign(rows.size(), false);
  for (size_t i = 0; i < rows.size(); ++i) {
    auto found = localRows.find(rows[i].key);
    std::optional<StoredSyncState> local;
    if (found != localRows.end()) local = StoredSyncState{found->second.updatedAt, !found->second.syncedAt};
    const RemoteRowVerdict verdict = judgeRemoteRow(rows[i].stamp, local);
    if (verdict == RemoteRowVerdict::keep) continue;
    try {
      Companion change = fromWire(*rows[i].row, now);
      // A text the store refuses (not UTF-8, or holding a NUL) would fail the whole page.
      checkIntegrity<Table>(change, WriteKind::insert);
      if (verdict == RemoteRowVerdict::takeIfDifferent && rowHoldsChange<Table>(found->second, change)) continue;
      changes.push_back(std::move(change));
      converted[i] = true;
    } catch (const SyncRowError& error) {
      noteSkipped(skipped, raise, table, *rows[i].row, keyColumns, error.what());
    } catch (const IntegrityError& error) {
      noteSkipped(skipped, raise, table, *rows[i].row, keyColumns, error.what());
    }
  }
  return changes;
}

}  // namespace

template <typename Companion, Companion (*fromWire)(const json&, Instant)>
std::vector<bool> SupabaseSyncService::storeRows(Connection& connection, const PulledTable& table,
                                                 const PulledRows& rows, Instant now, AppliedRows& applied) {
  std::vector<bool> stored;
  auto changes = convertRows(connection, table.name(), table.keyColumns(), rows, fromWire, now, stored,
                             applied.skipped, applied.raiseSkipped);
  awaitInline(_parts.db->upsertAll(std::move(changes)));
  return stored;
}

std::vector<bool> SupabaseSyncService::storeSessions(Connection& connection, const PulledTable& table,
                                                     const PulledRows& rows, Instant now, AppliedRows& applied) {
  std::vector<bool> stored;
  auto changes = convertRows(connection, table.name(), table.keyColumns(), rows, &sessionFromWire, now, stored,
                             applied.skipped, applied.raiseSkipped);
  applied.sessionsStored += static_cast<int64_t>(changes.size());
  // A session naming a todo stands for its attribution as well, unless that one exists.
  std::vector<SessionAttributionsCompanion> attributions;
  for (const auto& change : changes) {
    const std::optional<std::string> taskId = change.taskId.value();
    if (!taskId || taskId->empty()) continue;
    if (awaitInline(_attributionDao.getBySessionAndTask(change.id.value(), *taskId))) continue;
    SessionAttributionsCompanion attribution;
    attribution.sessionId = change.id.value();
    attribution.taskId = *taskId;
    attribution.createdAt = change.updatedAt.value();
    attribution.updatedAt = change.updatedAt.value();
    attribution.userId = change.userId.value();
    attribution.deletedAt = std::optional<Instant>();
    attribution.syncedAt = std::optional<Instant>(now);
    attributions.push_back(std::move(attribution));
    applied.recount.push_back(*taskId);
  }
  awaitInline(_parts.db->upsertAll(std::move(changes)));
  awaitInline(_parts.db->upsertAll(std::move(attributions)));
  return stored;
}

std::vector<bool> SupabaseSyncService::storeAttributions(Connection& connection, const PulledTable& table,
                                                         const PulledRows& rows, Instant now, AppliedRows& applied) {
  std::vector<bool> stored;
  auto changes = convertRows(connection, table.name(), table.keyColumns(), rows, &attributionFromWire, now, stored,
                             applied.skipped, applied.raiseSkipped);
  for (const auto& change : changes) applied.recount.push_back(change.taskId.value());
  awaitInline(_parts.db->upsertAll(std::move(changes)));
  return stored;
}

Task<void> SupabaseSyncService::applyRemoteRow(const PulledTable& table, json row) {
  auto self = shared_from_this();
  if (!remoteUpdatedAt(row)) co_return;  // the rule ignores it
  const Instant now = _parts.clock->now();
  auto work = [this, &table, &row, now](Connection& connection) {
    AppliedRows applied;
    applied.raiseSkipped = true;
    return applyRowsOn(connection, table, std::vector<json>(1, row), now, std::move(applied));
  };
  AppliedRows applied = co_await _parts.db->transaction(std::move(work));
  co_await afterApplied(std::move(applied));
}

Task<void> SupabaseSyncService::applyRemoteSeries(json row) { return applyRemoteRow(kSeriesTable, std::move(row)); }
Task<void> SupabaseSyncService::applyRemoteTask(json row) { return applyRemoteRow(kTasksTable, std::move(row)); }
Task<void> SupabaseSyncService::applyRemoteSession(json row) {
  return applyRemoteRow(kSessionsTable, std::move(row));
}
Task<void> SupabaseSyncService::applyRemoteAttribution(json row) {
  return applyRemoteRow(kAttributionsTable, std::move(row));
}

Task<bool> SupabaseSyncService::wouldReplaceLocalRow(std::string table, json record) {
  auto self = shared_from_this();
  const PulledTable* pulled = nullptr;
  for (const PulledTable* known : {&kSeriesTable, &kTasksTable, &kSessionsTable, &kAttributionsTable}) {
    if (table == known->name()) pulled = known;
  }
  const auto stamp = remoteUpdatedAt(record);
  if (!pulled || !stamp) co_return false;
  RowKey key;
  try {
    for (const auto& column : pulled->keyColumns()) key.push_back(keyText(record, pulled->name(), column));
  } catch (const SyncRowError&) {
    co_return true;  // converting it says what is wrong
  }
  auto work = [pulled, key](Connection& connection) { return pulled->storedStates(connection, {key}); };
  const std::map<RowKey, StoredSyncState> local = co_await _parts.db->run(std::move(work));
  const auto found = local.find(key);
  // A record that may differ from the local row is read whole: only then can it be compared.
  co_return judgeRemoteRow(*stamp, found == local.end() ? std::nullopt
                                                        : std::optional<StoredSyncState>(found->second)) !=
            RemoteRowVerdict::keep;
}

Task<void> SupabaseSyncService::recomputeTaskCp(std::string taskId) {
  const int64_t count = co_await _parts.attributionRepo->countLiveForTask(taskId);
  co_await _parts.taskRepo->setCompletedPomodoros(taskId, count);
}


}  // namespace kelvara
