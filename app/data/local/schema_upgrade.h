#pragma once

namespace kelvara {

class Connection;

// Brings a file of an older schema version (1 to 15) up to the current one. It runs inside
// the opening transaction, before user_version is written; raising rolls everything back
// and leaves the file as it was.
void upgradeSchema(Connection& connection, int fromVersion);

}  // namespace kelvara
