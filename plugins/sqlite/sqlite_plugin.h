#pragma once

#include "engine/plugin_interfaces.h"

namespace kelvara::plugins {

// Reports the SQLite library linked into the process.
class SqlitePlugin : public engine::SqliteLibrary {
 public:
  std::string version() const override;
};

void registerSqlitePlugin(engine::PluginRegistrar& registrar);

}  // namespace kelvara::plugins
