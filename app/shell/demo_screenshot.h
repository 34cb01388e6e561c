#pragma once

#include "app/base/task.h"

namespace kelvara {

// Writes the demo screenshot when one is asked for and ends the run. Not built yet: returns.
Task<void> maybeAutoScreenshot();

}  // namespace kelvara
