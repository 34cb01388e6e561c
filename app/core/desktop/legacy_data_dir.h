#pragma once

#include "app/base/task.h"

namespace kelvara {

// Moves a data folder of an older release into place. Never raises. This form moves nothing yet.
Task<void> migrateLegacyLinuxDataDir();

}  // namespace kelvara
