/*
 * Compares stamps by converting both to the stored seconds form and back, so 08:05:00.2 and
 * 08:05:00.9 compare equal.
 */
#include "app/data/sync/sync_stamp.h"

#include "app/data/local/stored_instant.h"

namespace kelvara {

Instant atStoredPrecision(Instant stamp) { return fromStoredSeconds(toStoredSeconds(stamp)); }

bool newerAtStoredPrecision(Instant stamp, Instant than) {
  return atStoredPrecision(than) < atStoredPrecision(stamp);
}

}  // namespace kelvara
