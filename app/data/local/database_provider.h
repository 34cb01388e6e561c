#pragma once

#include <memory>
#include <string>

#include "app/base/providers/provider.h"
#include "app/data/local/app_database.h"

namespace kelvara {

// The run's one database, in the application-support directory. The file is opened (and
// created or upgraded) by its first statement; disposing the container closes it, and since
// everything that uses it watches it, it is disposed last.
extern const Provider<std::shared_ptr<AppDatabase>> dbProvider;

// dbProvider over the file at `path` instead (demo mode's own directory, tests).
Override dbProviderAt(std::string path);

}  // namespace kelvara
