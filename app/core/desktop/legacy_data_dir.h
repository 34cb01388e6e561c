#pragma once

#include <string>

#include "app/base/task.h"

namespace kelvara {

// Moves the data folder of the earlier application id, "com.vostrel.kelvara" beside the
// application-support folder, into its place, unless the current folder already holds
// anything. Runs first at start-up, before the database opens; never raises, and a failed
// step leaves both folders as the steps before it left them.
Task<void> migrateLegacyLinuxDataDir();

// The same for a given application-support folder.
void migrateLegacyDataDir(const std::string& applicationSupportDir);

}  // namespace kelvara
