#pragma once

#include "app/base/task.h"
#include "app/data/sync/sync_status.h"

namespace kelvara {

// Keeps the local rows in step with the backend.
class SyncService {
 public:
  virtual ~SyncService() = default;

  // One synchronisation run; raises when it fails outside the steps it guards itself.
  virtual Task<SyncStatus> syncNow() = 0;
};

}  // namespace kelvara
