#pragma once

#include <cstdint>
#include <optional>

#include "app/base/time.h"

namespace kelvara {

// When a pull reads back the window before its cursors. Rows another device uploads late with
// older stamps arrive only through the realtime feed or such a read-back; so it is needed only
// where this device may have missed a change: the first pull, after the machine slept, after
// the feed lost or regained its channel or failed to apply a record, after a failed pull, and
// as an hourly catch-up. A pull while the feed has been joined since the last complete pull
// began reads only past its cursors.
class ReadBackSchedule {
 public:
  static constexpr Micros kCatchUpInterval = std::chrono::hours(1);

  // What a pull noted at its start, for pullCompleted.
  struct PullStart {
    uint64_t feedEpoch = 0;
    bool feedJoined = false;
    bool readBack = false;
    Instant at;
  };

  // The feed's channel joined, left or failed, or a record of it was not applied.
  void noteFeedChanged() { ++_feedEpoch; }
  // The machine was suspended (the system's suspended time grew).
  void noteSuspended() { _safeEpoch.reset(); }

  bool readBackDue(Instant now, bool feedJoined) const;
  // A pull starts now; `readBack` tells whether it reads back (or reads whole).
  PullStart pullStarted(Instant now, bool feedJoined, bool readBack) const;
  void pullCompleted(const PullStart& start);
  void pullFailed() { _safeEpoch.reset(); }

 private:
  uint64_t _feedEpoch = 0;
  // The feed epoch at the start of the last complete pull, when the feed was joined then.
  std::optional<uint64_t> _safeEpoch;
  std::optional<Instant> _lastReadBack;
};

}  // namespace kelvara
