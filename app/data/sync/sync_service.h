#pragma once

#include <string>

#include "app/base/task.h"
#include "app/data/sync/profile_push_outcome.h"
#include "app/data/sync/sync_status.h"

namespace kelvara {

// Keeps the local rows in step with the backend.
class SyncService {
 public:
  virtual ~SyncService() = default;

  // One synchronisation run; raises when it fails outside the steps it guards itself.
  virtual Task<SyncStatus> syncNow() = 0;
  // Enabled, and the numbers of todos, sessions and attributions still to upload.
  virtual Task<SyncStatus> status() = 0;
  // Brings a newer remote profile of the signed-in user into the local store; raises failures.
  virtual Task<void> pullProfile() = 0;
  // Uploads the local profile when it changed; never raises for the upload itself.
  virtual Task<ProfilePushOutcome> pushProfile() = 0;
  // The live feed of the user's rows; the backend form keeps it, the others do nothing.
  virtual void startRealtime(std::string userId) {}
  virtual void stopRealtime() {}
};

}  // namespace kelvara
