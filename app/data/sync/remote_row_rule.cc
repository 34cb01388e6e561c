/*
 * Checks in order: a missing local row or a newer remote stamp is taken, a newer or pending local
 * row is kept, and equal settled stamps fall to a comparison of values.
 */
#include "app/data/sync/remote_row_rule.h"

#include "app/data/local/stored_precision.h"

namespace kelvara {

RemoteRowVerdict judgeRemoteRow(Instant remoteStamp, const std::optional<StoredSyncState>& local) {
  if (!local || newerAtStoredPrecision(remoteStamp, local->updatedAt)) return RemoteRowVerdict::take;
  if (newerAtStoredPrecision(local->updatedAt, remoteStamp) || local->pending) return RemoteRowVerdict::keep;
  return RemoteRowVerdict::takeIfDifferent;
}

}  // namespace kelvara
