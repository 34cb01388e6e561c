#include "app/data/local/schema_setup.h"

#include "app/data/local/schema.h"
#include "app/data/local/schema_upgrade.h"
#include "app/data/local/sqlite_connection.h"

namespace kelvara {

void prepareSchema(Connection& connection) {
  if (connection.userVersion() >= kSchemaVersion) return;
  connection.transaction([&] {
    // Read again under the write lock: another connection may have finished meanwhile.
    const int version = connection.userVersion();
    if (version >= kSchemaVersion) return;
    if (version == 0) {
      createSchema(connection);
    } else {
      upgradeSchema(connection, version);
    }
    connection.setUserVersion(kSchemaVersion);
  });
}

}  // namespace kelvara
