#pragma once

namespace kelvara {

class Connection;

// Brings a file of an older schema version (1 to 15) up to the current one, step by step.
// It must run inside the opening transaction, before user_version is written: raising then
// rolls everything back and leaves the file as it was, so the next opening starts again
// from the same version. The error names the version and the step that failed.
// Rows the steps stamp get the current time, taken once.
void upgradeSchema(Connection& connection, int fromVersion);

}  // namespace kelvara
