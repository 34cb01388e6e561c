// The pull of the backend synchronisation: each table read in pages of ascending `updated_at`,
// each page applied in one transaction by the rule that a strictly newer remote row wins.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/base/log.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/backend/rest_request.h"
#include "app/data/local/app_database.h"
#include "app/data/local/await_inline.h"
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

// The hosted interface answers at most 1,000 rows per read; a shorter page is the last one.
constexpr int kPullPageRows = 1000;

struct SupabaseSyncService::PulledTable {
  const char* name;
  std::string_view cursorKey;
  std::vector<std::string> keyColumns;
  bool (SupabaseSyncService::*storeIfNewer)(const json& row, Instant stamp, Instant now, AppliedRows& applied);
};

const SupabaseSyncService::PulledTable SupabaseSyncService::kSeriesTable{
    "task_series", kSyncCursorTaskSeries, {"id"}, &SupabaseSyncService::storeSeriesIfNewer};
const SupabaseSyncService::PulledTable SupabaseSyncService::kTasksTable{
    "tasks", kSyncCursorTasks, {"id"}, &SupabaseSyncService::storeTaskIfNewer};
const SupabaseSyncService::PulledTable SupabaseSyncService::kSessionsTable{
    "pomodoro_sessions", kSyncCursorSessions, {"id"}, &SupabaseSyncService::storeSessionIfNewer};
const SupabaseSyncService::PulledTable SupabaseSyncService::kAttributionsTable{
    "session_attributions", kSyncCursorAttributions, {"session_id", "task_id"},
    &SupabaseSyncService::storeAttributionIfNewer};

namespace {

// A key column's text, or a conversion failure naming the table.
std::string keyText(const json& row, const char* table, const char* column) {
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

}  // namespace

Task<json> SupabaseSyncService::fetchPage(const PulledTable& table, std::string userId,
                                          std::optional<std::string> after, std::optional<std::string> from,
                                          int64_t skip) {
  TableRead read(table.name);
  read.eq("user_id", userId);
  if (after) read.gt("updated_at", *after);
  if (from) read.gte("updated_at", *from);
  std::vector<std::string> order{"updated_at"};
  order.insert(order.end(), table.keyColumns.begin(), table.keyColumns.end());
  read.orderAscending(order);
  read.limit(kPullPageRows);
  if (skip > 0) read.offset(skip);
  HttpRequest request = read.request();
  json rows = co_await _parts.client->sendJson(std::move(request));
  if (!rows.is_array()) throw BackendProtocolError(std::string("the ") + table.name + " pull is not a list");
  co_return rows;
}

Task<int64_t> SupabaseSyncService::pullTable(const PulledTable& table, std::string userId,
                                             std::optional<Instant> cursor, bool whole) {
  auto self = shared_from_this();
  // The first page starts after the cursor (or at the start); each next one at the last stamp
  // seen, past the rows of that stamp already read, so a page boundary inside rows of one stamp
  // neither skips nor repeats one.
  std::optional<Instant> last;
  int64_t readAtLast = 0;
  std::optional<Instant> saved = cursor;
  std::optional<Instant> latest;  // of the whole walk
  int64_t counted = 0;
  for (;;) {
    std::optional<std::string> after;
    std::optional<std::string> from;
    if (last) {
      from = formatUtcInstant(*last);
    } else if (cursor && !whole) {
      after = formatUtcInstant(*cursor);
    }
    json rows = co_await fetchPage(table, userId, after, from, last ? readAtLast : 0);
    const bool lastPage = rows.size() < static_cast<size_t>(kPullPageRows);
    // Rows without a stamp come last; the rule ignores them.
    const bool endsUnstamped = !rows.empty() && !remoteUpdatedAt(rows.back());
    std::optional<Instant> pageLast;
    int64_t atPageLast = 0;
    for (const auto& row : rows) {
      const auto stamp = remoteUpdatedAt(row);
      if (!stamp) continue;
      if (pageLast && *stamp == *pageLast) {
        ++atPageLast;
      } else if (!pageLast || *stamp > *pageLast) {
        pageLast = stamp;
        atPageLast = 1;
      }
    }
    std::vector<json> page(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    AppliedRows applied = co_await applyRows(table, std::move(page), whole ? cursor : std::nullopt);
    counted += applied.counted;
    co_await afterApplied(std::move(applied));

    // Every row stamped before the page's last stamp has arrived; rows of that stamp may follow
    // on the next page, unless this was the last one.
    if (pageLast) latest = pageLast;
    std::optional<Instant> complete;
    if (lastPage) {
      complete = latest;
    } else if (pageLast) {
      complete = *pageLast - Micros(1);
    }
    if (complete && (!saved || *complete > *saved)) {
      co_await _parts.settingsRepo->setString(std::string(table.cursorKey), formatUtcInstant(*complete));
      saved = complete;
    }
    if (lastPage || !pageLast || endsUnstamped) break;
    if (last && *pageLast == *last) {
      readAtLast += atPageLast;
    } else {
      last = pageLast;
      readAtLast = atPageLast;
    }
  }
  co_return counted;
}

Task<SupabaseSyncService::PullCounts> SupabaseSyncService::pull(std::string userId, PullCursors cursors,
                                                                bool wholeTables) {
  auto self = shared_from_this();
  auto parsed = [](const std::optional<std::string>& text) -> std::optional<Instant> {
    return text ? parseInstantLenient(*text) : std::nullopt;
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

// ---- apply: the look-up and the store of a row are one step on the database worker ----

Task<SupabaseSyncService::AppliedRows> SupabaseSyncService::applyRows(const PulledTable& table,
                                                                      std::vector<json> rows,
                                                                      std::optional<Instant> countAfter) {
  auto self = shared_from_this();
  const Instant now = _parts.clock->now();
  auto work = [this, &table, &rows, &countAfter, now](Connection&) {
    AppliedRows applied;
    for (const auto& row : rows) {
      const auto stamp = remoteUpdatedAt(row);
      bool stored = false;
      if (stamp) {
        try {
          stored = (this->*table.storeIfNewer)(row, *stamp, now, applied);
        } catch (const SyncRowError& error) {
          applied.skipped.push_back(std::string("pulled ") + table.name + " row " +
                                    describeKey(row, table.keyColumns) + " skipped: " + error.what());
        }
      }
      if (!countAfter || (stamp && (*stamp > *countAfter || stored))) ++applied.counted;
    }
    return applied;
  };
  co_return co_await _parts.db->transaction(std::move(work));
}

Task<void> SupabaseSyncService::afterApplied(AppliedRows applied) {
  auto self = shared_from_this();
  for (const auto& message : applied.skipped) debugLog(message);
  if (_parts.onRemotePomodoroWrite) {
    for (int64_t i = 0; i < applied.sessionsStored; ++i) _parts.onRemotePomodoroWrite();
  }
  // Once per todo, in the order first named: the count is taken after all rows are stored.
  std::vector<std::string> done;
  for (auto& taskId : applied.recount) {
    if (std::find(done.begin(), done.end(), taskId) != done.end()) continue;
    done.push_back(taskId);
    co_await recomputeTaskCp(taskId);
  }
}

bool SupabaseSyncService::storeSeriesIfNewer(const json& row, Instant stamp, Instant now, AppliedRows&) {
  const auto local = awaitInline(_seriesDao.getById(keyText(row, "task_series", "id")));
  if (local && !(local->updatedAt < stamp)) return false;
  awaitInline(_seriesDao.upsert(seriesFromWire(row, now)));
  return true;
}

bool SupabaseSyncService::storeTaskIfNewer(const json& row, Instant stamp, Instant now, AppliedRows&) {
  const auto local = awaitInline(_taskDao.getById(keyText(row, "tasks", "id")));
  if (local && !(local->updatedAt < stamp)) return false;
  awaitInline(_taskDao.upsert(taskFromWire(row, now)));  // last_reminded_at is no column of the change
  return true;
}

bool SupabaseSyncService::storeSessionIfNewer(const json& row, Instant stamp, Instant now, AppliedRows& applied) {
  const auto local = awaitInline(_sessionDao.getById(keyText(row, "pomodoro_sessions", "id")));
  if (local && !(local->updatedAt < stamp)) return false;
  const PomodoroSessionsCompanion change = sessionFromWire(row, now);
  awaitInline(_sessionDao.upsert(change));
  ++applied.sessionsStored;
  const std::optional<std::string> taskId = change.taskId.value();
  if (!taskId || taskId->empty()) return true;
  if (awaitInline(_attributionDao.getBySessionAndTask(change.id.value(), *taskId))) return true;
  SessionAttributionsCompanion attribution;
  attribution.sessionId = change.id.value();
  attribution.taskId = *taskId;
  attribution.createdAt = stamp;
  attribution.updatedAt = stamp;
  attribution.userId = change.userId.value();
  attribution.deletedAt = std::optional<Instant>();
  attribution.syncedAt = std::optional<Instant>(now);
  awaitInline(_attributionDao.upsert(attribution));
  applied.recount.push_back(*taskId);
  return true;
}

bool SupabaseSyncService::storeAttributionIfNewer(const json& row, Instant stamp, Instant now,
                                                  AppliedRows& applied) {
  const std::string sessionId = keyText(row, "session_attributions", "session_id");
  const std::string taskId = keyText(row, "session_attributions", "task_id");
  const auto local = awaitInline(_attributionDao.getBySessionAndTask(sessionId, taskId));
  if (local && !(local->updatedAt < stamp)) return false;
  awaitInline(_attributionDao.upsert(attributionFromWire(row, now)));
  applied.recount.push_back(taskId);
  return true;
}

Task<void> SupabaseSyncService::applyRemoteRow(const PulledTable& table, json row) {
  auto self = shared_from_this();
  const auto stamp = remoteUpdatedAt(row);
  if (!stamp) co_return;
  const Instant now = _parts.clock->now();
  auto work = [this, &table, &row, &stamp, now](Connection&) {
    AppliedRows applied;
    (this->*table.storeIfNewer)(row, *stamp, now, applied);
    return applied;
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

Task<void> SupabaseSyncService::recomputeTaskCp(std::string taskId) {
  const int64_t count = co_await _parts.attributionRepo->countLiveForTask(taskId);
  co_await _parts.taskRepo->setCompletedPomodoros(taskId, count);
}


}  // namespace kelvara
