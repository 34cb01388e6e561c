#include "app/data/sync/read_back_schedule.h"

namespace kelvara {

bool ReadBackSchedule::readBackDue(Instant now, bool feedJoined) const {
  if (!feedJoined || _safeEpoch != _feedEpoch || !_lastReadBack) return true;
  // A mark ahead of the clock (the clock was set back) does not put the catch-up off.
  return now < *_lastReadBack || now - *_lastReadBack >= kCatchUpInterval;
}

ReadBackSchedule::PullStart ReadBackSchedule::pullStarted(Instant now, bool feedJoined, bool readBack) const {
  return PullStart{_feedEpoch, feedJoined, readBack, now};
}

void ReadBackSchedule::pullCompleted(const PullStart& start) {
  if (start.feedJoined) {
    _safeEpoch = start.feedEpoch;
  } else {
    _safeEpoch.reset();
  }
  if (start.readBack) _lastReadBack = start.at;
}

}  // namespace kelvara
