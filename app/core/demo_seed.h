#pragma once

#include <string>

#include "app/base/task.h"

namespace kelvara {

class AppDatabase;

// Fills the demo database with its data set in `language` ("en" or "zh"). For now it only
// stores the language, so the demo starts in it.
Task<void> seedDemoDatabase(AppDatabase& database, std::string language);

}  // namespace kelvara
