#pragma once

#include <memory>

#include "app/base/providers/provider.h"
#include "app/data/sync/sync_service.h"

namespace kelvara {

class BackendClient;

// The synchronisation service: the no-op one when no backend is configured.
extern const Provider<std::shared_ptr<SyncService>> syncServiceProvider;

// The backend synchronisation service over `client` and the container's store and repositories
// (what syncServiceProvider builds once a backend is configured).
std::shared_ptr<SyncService> backendSyncServiceFor(Ref& ref, std::shared_ptr<BackendClient> client);

}  // namespace kelvara
