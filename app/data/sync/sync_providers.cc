#include "app/data/sync/sync_providers.h"

#include <stdexcept>

#include "app/data/sync/auth_providers.h"
#include "app/data/sync/noop_sync_service.h"

namespace kelvara {

const Provider<std::shared_ptr<SyncService>> syncServiceProvider{
    "syncService", [](Ref& ref) -> std::shared_ptr<SyncService> {
      // "Configured" means the backend connection was set up, which is when its client exists.
      if (!ref.watch(authServiceProvider)->current().configured) {
        // Offline: no repository provider is watched, so none is built on our account.
        return std::make_shared<NoopSyncService>();
      }
      // The backend form goes here and only here: watch taskRepoProvider, pomodoroRepoProvider,
      // sessionAttributionRepoProvider, settingsRepoProvider and profileRepoProvider, and build
      // the backend service with the client and a callback that raises
      // pomodoroRemoteWritesTickProvider by one.
      throw std::logic_error(
          "a backend is configured, but this build has no backend synchronisation");
    }};

}  // namespace kelvara
