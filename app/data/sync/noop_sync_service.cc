/*
 * Implements the sync service as immediate no-ops: each call finishes at once with a default
 * status, pulls nothing, and reports uploads as skipped.
 */
#include "app/data/sync/noop_sync_service.h"

namespace kelvara {

Task<SyncStatus> NoopSyncService::syncNow() { co_return SyncStatus{}; }

Task<SyncStatus> NoopSyncService::status() { co_return SyncStatus{}; }

Task<void> NoopSyncService::pullProfile() { co_return; }

Task<ProfilePushOutcome> NoopSyncService::pushProfile() { co_return ProfilePushOutcome::skipped; }

}  // namespace kelvara
