#include "app/data/sync/noop_sync_service.h"

namespace kelvara {

Task<SyncStatus> NoopSyncService::syncNow() { co_return SyncStatus{}; }

}  // namespace kelvara
