#include "app/data/local/schema_upgrade.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "app/base/time.h"
#include "app/data/local/database_error.h"
#include "app/data/local/schema.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/local/upgrade_steps.h"

namespace kelvara {
namespace {

// The oldest layout the chain knows.
constexpr int kOldestUpgradableVersion = 1;

}  // namespace

void upgradeSchema(Connection& connection, int fromVersion) {
  // Outside a transaction each step would commit on its own, and a failure half-way would
  // leave a file that no later opening can upgrade.
  if (!connection.inTransaction()) throw std::logic_error("the schema upgrade must run inside a transaction");
  const std::string versions =
      "schema version " + std::to_string(fromVersion) + " to version " + std::to_string(kSchemaVersion);
  if (fromVersion < kOldestUpgradableVersion || fromVersion >= kSchemaVersion) {
    throw DatabaseError("Cannot upgrade the database file from " + versions +
                        ": no release of this program wrote that version. The file was left unchanged.");
  }
  const UpgradeContext context{fromVersion, toUnixSeconds(SystemClock().now())};
  for (const UpgradeStep& step : upgradeSteps()) {
    if (fromVersion >= step.version) continue;
    try {
      step.run(connection, context);
    } catch (const std::exception& e) {
      const auto* database = dynamic_cast<const DatabaseError*>(&e);
      throw DatabaseError("Upgrading the database file from " + versions + " failed at the step to version " +
                              std::to_string(step.version) + " (" + e.what() + "). The file was left unchanged.",
                          database ? database->sqliteCode() : 0);
    }
  }
}

}  // namespace kelvara
