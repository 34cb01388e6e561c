#pragma once

#include "app/base/time.h"

namespace kelvara {

// Which of two `updated_at` stamps is newer, at the precision the store keeps them: whole
// seconds. The backend may hold fractions another client wrote; a stamp counts as the second it
// falls in, so a row stored here and the backend's copy of it never look different in age.
Instant atStoredPrecision(Instant stamp);
bool newerAtStoredPrecision(Instant stamp, Instant than);

}  // namespace kelvara
