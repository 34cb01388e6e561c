// The pull of the backend synchronisation: each table read in pages of ascending `updated_at`,
// each page applied in one transaction by the rule that a strictly newer remote row wins.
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
#include "app/data/backend/json_array_elements.h"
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
#include "app/data/sync/sync_row_codec.h"

namespace kelvara {

using nlohmann::json;
using namespace settings_keys;

// The hosted interface answers at most 1,000 rows per read. A backend may be set to answer fewer,
// so a shorter page does not end the table: an empty one does.
constexpr int kPullPageRows = 1000;

struct SupabaseSyncService::PulledTable {
  const char* name;  // the same on the backend and here
  std::string_view cursorKey;
  std::vector<std::string> keyColumns;
  std::map<RowKey, Instant> (*storedStamps)(Connection& connection, const std::vector<RowKey>& keys);
  std::vector<bool> (SupabaseSyncService::*store)(const PulledTable& table, const PulledRows& rows, Instant now,
                                                  AppliedRows& applied);
};

// Keyed as the local table, so the stamp look-up and the keys read off the wire cannot differ.
template <typename Table, typename Store>
SupabaseSyncService::PulledTable SupabaseSyncService::pulledTable(std::string_view cursorKey, Store store) {
  return {Table::name.data(), cursorKey, std::vector<std::string>(Table::primaryKey.begin(), Table::primaryKey.end()),
          &storedUpdatedAt<Table>, store};
}

const SupabaseSyncService::PulledTable SupabaseSyncService::kSeriesTable = pulledTable<TaskSeriesTable>(
    kSyncCursorTaskSeries, &SupabaseSyncService::storeRows<TaskSeriesCompanion, &seriesFromWire>);
// last_reminded_at is no column of the change: a stored reminder mark stays.
const SupabaseSyncService::PulledTable SupabaseSyncService::kTasksTable =
    pulledTable<TasksTable>(kSyncCursorTasks, &SupabaseSyncService::storeRows<TasksCompanion, &taskFromWire>);
const SupabaseSyncService::PulledTable SupabaseSyncService::kSessionsTable =
    pulledTable<PomodoroSessionsTable>(kSyncCursorSessions, &SupabaseSyncService::storeSessions);
const SupabaseSyncService::PulledTable SupabaseSyncService::kAttributionsTable =
    pulledTable<SessionAttributionsTable>(kSyncCursorAttributions, &SupabaseSyncService::storeAttributions);

// The page's text, which the database worker parses, and what the main loop read of its last
// rows: where the next page starts.
struct SupabaseSyncService::PulledPage {
  std::string body;
  size_t rows = 0;
  std::optional<PullCursor> last;  // the stamp and key of the last row with a stamp
  bool endsUnstamped = false;      // rows without a stamp come last; the rule ignores them
};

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

// The rows of a page's text.
std::vector<json> parsePage(const std::string& body, const char* table) {
  auto parsed = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) throw BackendProtocolError(std::string("the ") + table + " pull is not JSON");
  return std::move(parsed.get_ref<json::array_t&>());
}

// The stamp and key of one element's text; none when it is no object with a usable `updated_at`.
std::optional<PullCursor> elementPosition(std::string_view element, const char* table,
                                          const std::vector<std::string>& keyColumns) {
  const json row = json::parse(element, nullptr, /*allow_exceptions=*/false);
  const auto stamp = remoteUpdatedAt(row);
  if (!stamp) return std::nullopt;
  PullCursor position{*stamp, {}};
  try {
    for (const auto& column : keyColumns) position.key.push_back(keyText(row, table, column));
  } catch (const SyncRowError& error) {
    // The backend's keys are never null: the page cannot be walked on from such a row.
    throw BackendProtocolError(std::string("the ") + table + " pull has a row without its key: " + error.what());
  }
  return position;
}

// The rows after `after` in the order (updated_at, key columns), as a logic tree:
// (updated_at.gt.T, and(updated_at.eq.T, k1.gt.K1), and(updated_at.eq.T, k1.eq.K1, k2.gt.K2)…).
std::vector<std::string> rowsAfter(const PullCursor& after, const std::vector<std::string>& keyColumns) {
  const std::string stamp = quotedFilterValue(formatUtcInstant(after.stamp));
  std::vector<std::string> conditions{"updated_at.gt." + stamp};
  for (size_t i = 0; i < after.key.size() && i < keyColumns.size(); ++i) {
    std::string condition = "and(updated_at.eq." + stamp;
    for (size_t j = 0; j < i; ++j) condition += "," + keyColumns[j] + ".eq." + quotedFilterValue(after.key[j]);
    condition += "," + keyColumns[i] + ".gt." + quotedFilterValue(after.key[i]) + ")";
    conditions.push_back(std::move(condition));
  }
  return conditions;
}

}  // namespace

Task<SupabaseSyncService::PulledPage> SupabaseSyncService::fetchPage(const PulledTable& table, std::string userId,
                                                                     std::optional<PullCursor> after) {
  TableRead read(table.name);
  read.eq("user_id", userId);
  if (after && after->key.empty()) {
    read.gt("updated_at", formatUtcInstant(after->stamp));
  } else if (after) {
    read.anyOf(rowsAfter(*after, table.keyColumns));
  }
  std::vector<std::string> order{"updated_at"};
  order.insert(order.end(), table.keyColumns.begin(), table.keyColumns.end());
  read.orderAscending(order);
  read.limit(kPullPageRows);
  HttpRequest request = read.request();
  HttpResponse response = co_await _parts.client->send(std::move(request));
  // Only the last rows are parsed here, for where the next page starts; the whole page is parsed
  // when it is applied.
  const auto elements = jsonArrayElements(response.body);
  if (!elements) throw BackendProtocolError(std::string("the ") + table.name + " pull is not a JSON list");
  PulledPage page;
  page.rows = elements->size();
  // Rows without a stamp sort last; the next page starts after the last row with one.
  for (size_t i = elements->size(); i > 0 && !page.last; --i) {
    page.last = elementPosition((*elements)[i - 1], table.name, table.keyColumns);
    if (!page.last) page.endsUnstamped = true;
  }
  page.body = std::move(response.body);
  co_return page;
}

Task<int64_t> SupabaseSyncService::pullTable(const PulledTable& table, std::string userId,
                                             std::optional<PullCursor> cursor, bool whole) {
  auto self = shared_from_this();
  // Each page starts after the last row of the one before, by stamp and then key, so rows
  // sharing a stamp across a page boundary are neither skipped nor repeated, whatever changes
  // between two reads. A pull from a cursor starts a window before it (the whole re-read at the
  // start); rows up to the cursor count only when they are stored.
  std::optional<PullCursor> position;
  if (cursor && !whole) position = PullCursor{cursor->stamp - kReadBackWindow, {}};
  std::optional<PullCursor> saved = cursor;
  int64_t counted = 0;
  // The page being applied while the next one is read; one at a time, in order.
  std::optional<Completion<int64_t>> applying;
  std::exception_ptr failure;
  try {
    for (;;) {
      PulledPage page = co_await fetchPage(table, userId, position);
      if (page.rows == 0) break;
      // Every row up to the page's last one has arrived; the cursor never moves back.
      std::optional<PullCursor> cursorAfterPage;
      if (page.last && (!saved || cursorPast(*page.last, *saved))) {
        cursorAfterPage = page.last;
        saved = page.last;
      }
      // The page is parsed where a core is free: here while the worker still applies the one
      // before (storing is the slower part), else on the worker.
      PageRows rows = std::move(page.body);
      if (applying && !applying->done()) rows = parsePage(std::get<std::string>(rows), table.name);
      if (applying) counted += co_await *std::exchange(applying, std::nullopt);
      // Nothing is stored for an account that was signed out meanwhile (or deleted, and its
      // rows removed): the check and the start of the apply are one step on this loop, and the
      // database worker takes jobs in order.
      const auto user = _parts.client->currentUser();
      if (!user || user->id != userId) {
        throw std::runtime_error(std::string("the ") + table.name + " pull stopped: the account was signed out");
      }
      applying = startNow(applyPage(table, std::move(rows), cursor, cursorAfterPage), "sync page apply");
      if (!page.last || page.endsUnstamped) break;
      position = page.last;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A page read or applied before a failure stays applied, its cursor saved.
  if (applying) {
    try {
      counted += co_await *applying;
    } catch (...) {
      if (failure) {
        debugLog(diagnosticWithTrace(std::string("applying a ") + table.name + " page failed as well: ",
                                     describeCurrentException()));
      } else {
        failure = std::current_exception();
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
  co_return counted;
}

Task<SupabaseSyncService::PullCounts> SupabaseSyncService::pull(std::string userId, PullCursors cursors,
                                                                bool wholeTables) {
  auto self = shared_from_this();
  auto parsed = [](const std::optional<std::string>& text) -> std::optional<PullCursor> {
    return text ? parsePullCursor(*text) : std::nullopt;
  };
  co_await pullTable(kSeriesTable, userId, parsed(cursors.series), wholeTables);
  const int64_t tasks = co_await pullTable(kTasksTable, userId, parsed(cursors.tasks), wholeTables);
  const int64_t sessions = co_await pullTable(kSessionsTable, userId, parsed(cursors.sessions), wholeTables);
  try {
    co_await pullTable(kAttributionsTable, userId, parsed(cursors.attributions), wholeTables);
  } catch (...) {
    debugLog(diagnosticWithTrace("attributions pull failed (remote table missing?): ",
                                 describeCurrentException()));
  }
  if (wholeTables) {
    co_await _parts.settingsRepo->setString(std::string(kSyncWholeReadAt), formatUtcInstant(_parts.clock->now()));
  }
  co_return PullCounts{tasks, sessions};
}

// ---- apply: the look-up and the store of a page are one transaction on the database worker ----

Task<int64_t> SupabaseSyncService::applyPage(const PulledTable& table, PageRows page,
                                             std::optional<PullCursor> countAfter, std::optional<PullCursor> cursor) {
  auto self = shared_from_this();
  const Instant now = _parts.clock->now();
  auto work = [this, &table, &page, &countAfter, now](Connection& connection) {
    if (const auto* body = std::get_if<std::string>(&page)) page = parsePage(*body, table.name);
    const auto& rows = std::get<std::vector<json>>(page);
    return connection.transaction([&] { return applyRowsOn(connection, table, rows, countAfter, now, AppliedRows()); });
  };
  AppliedRows applied = co_await _parts.db->run(std::move(work));
  const int64_t counted = applied.counted;
  co_await afterApplied(std::move(applied));
  if (cursor) co_await _parts.settingsRepo->setString(std::string(table.cursorKey), formatPullCursor(*cursor));
  co_return counted;
}

SupabaseSyncService::AppliedRows SupabaseSyncService::applyRowsOn(Connection& connection, const PulledTable& table,
                                                                  const std::vector<json>& rows,
                                                                  std::optional<PullCursor> countAfter, Instant now,
                                                                  AppliedRows applied) {
  // The keys of the stamped rows, and the local stamps of all of them in one look-up.
  std::vector<std::optional<Instant>> stamps(rows.size());
  std::vector<std::optional<RowKey>> keys(rows.size());
  std::vector<RowKey> lookedUp;
  for (size_t i = 0; i < rows.size(); ++i) {
    stamps[i] = remoteUpdatedAt(rows[i]);
    if (!stamps[i]) continue;
    try {
      RowKey key;
      for (const auto& column : table.keyColumns) key.push_back(keyText(rows[i], table.name, column));
      lookedUp.push_back(key);
      keys[i] = std::move(key);
    } catch (const SyncRowError& error) {
      noteSkipped(applied.skipped, applied.raiseSkipped, table.name, rows[i], table.keyColumns, error.what());
    }
  }
  const std::map<RowKey, Instant> local = table.storedStamps(connection, lookedUp);
  // A strictly newer remote row wins, compared at the precision stored: a remote fraction of a
  // second does not make a row newer than its own stored copy. (One page names each key once.)
  PulledRows newer;
  std::vector<size_t> newerAt;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!keys[i]) continue;
    auto found = local.find(*keys[i]);
    if (found != local.end() && !newerAtStoredPrecision(*stamps[i], found->second)) continue;
    newer.push_back(&rows[i]);
    newerAt.push_back(i);
  }
  std::vector<bool> stored(rows.size(), false);
  const std::vector<bool> storedNewer = (this->*table.store)(table, newer, now, applied);
  for (size_t n = 0; n < newerAt.size(); ++n) stored[newerAt[n]] = storedNewer[n];
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!countAfter) {
      ++applied.counted;
    } else if (stamps[i] && (stored[i] || rowAfter(*stamps[i], keys[i].value_or(RowKey()), *countAfter))) {
      ++applied.counted;
    }
  }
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

// The rows converted by `fromWire` and fit to store; a row that is not is noted as skipped.
template <typename Companion>
std::vector<Companion> convertRows(const char* table, const std::vector<std::string>& keyColumns,
                                   const std::vector<const json*>& rows, Companion (*fromWire)(const json&, Instant),
                                   Instant now, std::vector<bool>& converted, std::vector<std::string>& skipped,
                                   bool raise) {
  std::vector<Companion> changes;
  changes.reserve(rows.size());
  converted.assign(rows.size(), false);
  for (size_t i = 0; i < rows.size(); ++i) {
    try {
      Companion change = fromWire(*rows[i], now);
      // A text the store refuses (not UTF-8, or holding a NUL) would fail the whole page.
      checkIntegrity<typename Companion::Table>(change, WriteKind::insert);
      changes.push_back(std::move(change));
      converted[i] = true;
    } catch (const SyncRowError& error) {
      noteSkipped(skipped, raise, table, *rows[i], keyColumns, error.what());
    } catch (const IntegrityError& error) {
      noteSkipped(skipped, raise, table, *rows[i], keyColumns, error.what());
    }
  }
  return changes;
}

}  // namespace

template <typename Companion, Companion (*fromWire)(const json&, Instant)>
std::vector<bool> SupabaseSyncService::storeRows(const PulledTable& table, const PulledRows& rows, Instant now,
                                                 AppliedRows& applied) {
  std::vector<bool> stored;
  auto changes = convertRows(table.name, table.keyColumns, rows, fromWire, now, stored, applied.skipped,
                             applied.raiseSkipped);
  awaitInline(_parts.db->upsertAll(std::move(changes)));
  return stored;
}

std::vector<bool> SupabaseSyncService::storeSessions(const PulledTable& table, const PulledRows& rows, Instant now,
                                                     AppliedRows& applied) {
  std::vector<bool> stored;
  auto changes = convertRows(table.name, table.keyColumns, rows, &sessionFromWire, now, stored, applied.skipped,
                             applied.raiseSkipped);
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

std::vector<bool> SupabaseSyncService::storeAttributions(const PulledTable& table, const PulledRows& rows,
                                                         Instant now, AppliedRows& applied) {
  std::vector<bool> stored;
  auto changes =
      convertRows(table.name, table.keyColumns, rows, &attributionFromWire, now, stored, applied.skipped,
                             applied.raiseSkipped);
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
    return applyRowsOn(connection, table, std::vector<json>(1, row), std::nullopt, now, std::move(applied));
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
    if (table == known->name) pulled = known;
  }
  const auto stamp = remoteUpdatedAt(record);
  if (!pulled || !stamp) co_return false;
  RowKey key;
  try {
    for (const auto& column : pulled->keyColumns) key.push_back(keyText(record, pulled->name, column));
  } catch (const SyncRowError&) {
    co_return true;  // converting it says what is wrong
  }
  auto work = [pulled, key](Connection& connection) { return pulled->storedStamps(connection, {key}); };
  const std::map<RowKey, Instant> local = co_await _parts.db->run(std::move(work));
  const auto found = local.find(key);
  co_return found == local.end() || newerAtStoredPrecision(*stamp, found->second);
}

Task<void> SupabaseSyncService::recomputeTaskCp(std::string taskId) {
  const int64_t count = co_await _parts.attributionRepo->countLiveForTask(taskId);
  co_await _parts.taskRepo->setCompletedPomodoros(taskId, count);
}


}  // namespace kelvara
