/*
 * Picks the synchronisation service. It is the no-op one unless the auth state says a backend is
 * configured and a client exists; otherwise it is the backend service, assembled from the
 * container's database, repositories and clock. The backend form gets a callback that increments a
 * counter provider each time it is called, so whatever watches that counter sees a change.
 */
#include "app/data/sync/sync_providers.h"

#include "app/base/log.h"
#include "app/data/sync/auth_providers.h"
#include "app/data/local/database_provider.h"
#include "app/data/sync/pomodoro_remote_writes_provider.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/task_providers.h"
#include "app/base/time_providers.h"
#include "app/data/sync/noop_sync_service.h"
#include "app/data/sync/supabase_service.h"
#include "app/data/sync/supabase_sync_service.h"

namespace kelvara {

const Provider<std::shared_ptr<SyncService>> syncServiceProvider{
    "syncService", [](Ref& ref) -> std::shared_ptr<SyncService> {
      // "Configured" means the backend connection was set up, which is when its client exists.
      const bool configured = ref.watch(authServiceProvider)->current().configured;
      // The client is fetched only when configured; a configured state that yields no client still
      // falls back to the no-op service.
      auto client = configured ? supabaseService().client() : nullptr;
      if (!client) {
        // Offline: no repository provider is watched, so none is built on our account.
        return std::make_shared<NoopSyncService>();
      }
      return backendSyncServiceFor(ref, std::move(client));
    }};

std::shared_ptr<SyncService> backendSyncServiceFor(Ref& ref, std::shared_ptr<BackendClient> client) {
  // The callback keeps this raw pointer and uses it after this function returns, so the container
  // must outlive the service.
  ProviderContainer* container = &ref.container();
  SupabaseSyncParts parts;
  parts.client = std::move(client);
  parts.db = ref.watch(dbProvider);
  parts.taskRepo = ref.watch(taskRepoProvider);
  parts.pomodoroRepo = ref.watch(pomodoroRepoProvider);
  parts.attributionRepo = ref.watch(sessionAttributionRepoProvider);
  parts.settingsRepo = ref.watch(settingsRepoProvider);
  parts.profileRepo = ref.watch(profileRepoProvider);
  parts.clock = ref.watch(clockProvider);
  parts.onRemotePomodoroWrite = [container] {
    runGuarded("pomodoroRemoteWritesTick", [container] {
      // Each call adds one to the counter, e.g. 4 becomes 5.
      container->notifier(pomodoroRemoteWritesTickProvider).update([](int64_t n) { return n + 1; });
    });
  };
  return SupabaseSyncService::create(std::move(parts));
}

}  // namespace kelvara
