#pragma once

#include <string>

#include "app/base/task.h"
#include "app/data/sync/sync_status.h"

namespace kelvara {

// Keeps the local rows in step with the backend.
class SyncService {
 public:
  virtual ~SyncService() = default;

  // One synchronisation run; raises when it fails outside the steps it guards itself.
  virtual Task<SyncStatus> syncNow() = 0;

  // Follows the user's rows on the backend as they change, until stopRealtime().
  virtual Task<void> startRealtime(std::string userId) = 0;
  virtual Task<void> stopRealtime() = 0;
};

}  // namespace kelvara
