// The realtime feed of the backend synchronisation: the user's row changes as the backend
// announces them, each applied by its table's rule without waiting for it. While its channel
// stays joined, a run needs no read-back (ReadBackSchedule).
#include <nlohmann/json.hpp>

#include "app/base/log.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/realtime_client.h"
#include "app/data/backend/rest_request.h"
#include "app/data/sync/supabase_sync_service.h"
#include "app/data/sync/sync_partial_record.h"

namespace kelvara {

using nlohmann::json;

namespace {

using Apply = Task<void> (SupabaseSyncService::*)(json);

std::optional<std::string> textOf(const json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

void SupabaseSyncService::startRealtime(std::string userId) {
  stopRealtime();
  auto channel = _parts.client->realtime()->channel("sync:" + userId);
  std::weak_ptr<SupabaseSyncService> weak = weak_from_this();
  const std::pair<const char*, Apply> tables[] = {
      {"tasks", &SupabaseSyncService::applyRemoteTask},
      {"task_series", &SupabaseSyncService::applyRemoteSeries},
      {"pomodoro_sessions", &SupabaseSyncService::applyRemoteSession},
      {"session_attributions", &SupabaseSyncService::applyRemoteAttribution},
  };
  auto applyWhole = [](std::shared_ptr<SupabaseSyncService> self, Apply apply, std::string table,
                       json record) -> Task<void> {
    auto whole = co_await self->completeRealtimeRecord(std::move(table), std::move(record));
    if (whole) co_await (self.get()->*apply)(std::move(*whole));
  };
  for (const auto& [table, apply] : tables) {
    const std::string name = table;
    channel->onPostgresChanges("*", "public", name, [weak, apply, name, applyWhole](const json& record) {
      if (record.empty()) return;  // a delete: the local row stays
      auto self = weak.lock();
      if (!self) return;
      // Each record on its own: one that does not convert is skipped, the others go on; the next
      // run reads back, as this device may have missed that change.
      auto skipped = [weak, name](std::exception_ptr error) {
        debugLog("Realtime " + name + " record skipped: " + describeException(error));
        if (auto self = weak.lock()) self->_readBack.noteFeedChanged();
      };
      detach(applyWhole(std::move(self), apply, name, record), "Realtime " + name + " record skipped",
             std::move(skipped));
    });
  }
  // Every join, loss or failure of the channel: what came between may have been missed.
  channel->subscribe([weak](RealtimeChannelStatus) {
    if (auto self = weak.lock()) self->_readBack.noteFeedChanged();
  });
  _channel = std::move(channel);
}

void SupabaseSyncService::stopRealtime() {
  if (auto channel = std::move(_channel)) channel->unsubscribe();
  _readBack.noteFeedChanged();
}

// A record without a column would store NULL for it, and completing it from the local row could
// store a value this device missed the change of (its socket was down) under the record's newer
// stamp, where no pull would repair it: the record is read whole by its key instead.
Task<std::optional<json>> SupabaseSyncService::completeRealtimeRecord(std::string table, json record) {
  auto self = shared_from_this();
  if (missingWireColumns(table, record).empty()) co_return record;
  if (!co_await wouldReplaceLocalRow(table, record)) co_return std::nullopt;  // the rule ignores it
  co_return co_await fetchRowByKey(std::move(table), std::move(record));
}

Task<std::optional<json>> SupabaseSyncService::fetchRowByKey(std::string table, json record) {
  auto self = shared_from_this();
  TableRead read(table);
  if (table == "session_attributions") {
    const auto sessionId = textOf(record, "session_id");
    const auto taskId = textOf(record, "task_id");
    if (!sessionId || !taskId) co_return record;  // no key: converting it says what is wrong
    read.eq("session_id", *sessionId).eq("task_id", *taskId);
  } else {
    const auto id = textOf(record, "id");
    if (!id) co_return record;
    read.eq("id", *id);
  }
  const json rows = co_await _parts.client->sendJson(read.request());
  if (!rows.is_array()) throw BackendProtocolError("the " + table + " read by key is not a list");
  if (rows.empty()) co_return std::nullopt;
  co_return rows[0];
}

}  // namespace kelvara
