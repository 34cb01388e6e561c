// The realtime feed of the backend synchronisation: the user's row changes as the backend
// announces them, each applied by its table's rule without waiting for it.
#include <nlohmann/json.hpp>

#include "app/base/log.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/realtime_client.h"
#include "app/data/sync/supabase_sync_service.h"

namespace kelvara {

using nlohmann::json;

void SupabaseSyncService::startRealtime(std::string userId) {
  stopRealtime();
  auto channel = _parts.client->realtime()->channel("sync:" + userId);
  std::weak_ptr<SupabaseSyncService> weak = weak_from_this();
  using Apply = Task<void> (SupabaseSyncService::*)(json);
  const std::pair<const char*, Apply> tables[] = {
      {"tasks", &SupabaseSyncService::applyRemoteTask},
      {"task_series", &SupabaseSyncService::applyRemoteSeries},
      {"pomodoro_sessions", &SupabaseSyncService::applyRemoteSession},
      {"session_attributions", &SupabaseSyncService::applyRemoteAttribution},
  };
  for (const auto& [table, apply] : tables) {
    const std::string name = table;
    channel->onPostgresChanges("*", "public", name, [weak, apply, name](const json& record) {
      if (record.empty()) return;  // a delete: the local row stays
      auto self = weak.lock();
      if (!self) return;
      // Each record on its own: one that does not convert is skipped, the others go on.
      detach((self.get()->*apply)(record), "Realtime " + name + " record skipped");
    });
  }
  channel->subscribe([](RealtimeChannelStatus) {});
  _channel = std::move(channel);
}

void SupabaseSyncService::stopRealtime() {
  if (auto channel = std::move(_channel)) channel->unsubscribe();
}

}  // namespace kelvara
