#include "app/data/local/schema_upgrade.h"

#include <string>

#include "app/data/local/database_error.h"
#include "app/data/local/schema.h"

namespace kelvara {

void upgradeSchema(Connection&, int fromVersion) {
  throw DatabaseError("The database file has schema version " + std::to_string(fromVersion) +
                      "; this build cannot upgrade it to version " + std::to_string(kSchemaVersion) +
                      ". The file was left unchanged.");
}

}  // namespace kelvara
