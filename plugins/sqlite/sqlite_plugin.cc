/*
 * Publishes the version string that the linked SQLite library reports.
 */
#include "plugins/sqlite/sqlite_plugin.h"

#include <sqlite3.h>

namespace kelvara::plugins {

std::string SqlitePlugin::version() const { return sqlite3_libversion(); }

void registerSqlitePlugin(engine::PluginRegistrar& registrar) { registrar.publish(std::make_shared<SqlitePlugin>()); }

}  // namespace kelvara::plugins
