#pragma once

#include "app/base/task.h"
#include "app/data/sync/sync_service.h"
#include "app/data/sync/sync_status.h"

namespace kelvara {

// Synchronisation of a run without a backend: every run ends at once, not enabled, nothing
// counted, no message.
class NoopSyncService final : public SyncService {
 public:
  Task<SyncStatus> syncNow() override;
  Task<SyncStatus> status() override;
  Task<void> pullProfile() override;
  Task<ProfilePushOutcome> pushProfile() override;
};

}  // namespace kelvara
