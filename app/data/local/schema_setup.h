#pragma once

namespace kelvara {

class Connection;

// The opening sequence: a new file (version 0) gets every table and index, an older one the
// upgrade chain, each in one transaction with the user_version write, so an interrupted
// opening leaves the file as it was. A file of a newer version is used as it is and keeps
// its version: lowering it would make that newer program repeat its own upgrade steps.
void prepareSchema(Connection& connection);

}  // namespace kelvara
