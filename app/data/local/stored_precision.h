#pragma once

#include "app/data/local/stored_instant.h"

namespace kelvara {

// Whether `candidate` is later than `stored` once both are kept as the store keeps them (whole
// seconds): a fraction of a second the store cannot hold makes no row newer than its own stored
// copy. The one rule for "newer" wherever a remote row meets a local one.
inline bool newerAtStoredPrecision(Instant candidate, Instant stored) {
  return toStoredSeconds(candidate) > toStoredSeconds(stored);
}

// What a remote row is weighed against: the local copy's stored stamp, and whether it waits for
// upload (synced_at NULL).
struct StoredSyncState {
  Instant updatedAt;
  bool pending = false;
};

}  // namespace kelvara
