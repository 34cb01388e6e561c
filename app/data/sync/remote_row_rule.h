#pragma once

#include <optional>

#include "app/base/time.h"
#include "app/data/local/stored_precision.h"

namespace kelvara {

enum class RemoteRowVerdict {
  keep,             // the local row stays
  take,             // the backend's row is stored
  takeIfDifferent,  // stored only where its values differ from the local row's
};

// How a backend row meets the local copy of it (none: there is no local row), stamps compared
// at the precision stored: a newer one is taken. At equal stamps the backend is the arbiter for
// a local row that is not pending, so two devices that edited a row within one second end with
// the same row; a pending local row of an equal stamp stays, and its upload replaces the
// backend's. The one rule of the pull, the whole re-read, the realtime feed and the profile.
RemoteRowVerdict judgeRemoteRow(Instant remoteStamp, const std::optional<StoredSyncState>& local);

}  // namespace kelvara
