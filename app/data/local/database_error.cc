#include "app/data/local/database_error.h"

#include <sqlite3.h>

namespace kelvara {
namespace {

std::string describeFailures(const std::string& table, const std::vector<IntegrityError::Failure>& failures) {
  std::string text = "Refused write to " + table + ": ";
  for (size_t i = 0; i < failures.size(); ++i) {
    if (i > 0) text += "; ";
    text += failures[i].field + ": " + failures[i].message;
  }
  return text;
}

}  // namespace

IntegrityError::IntegrityError(std::string table, std::vector<Failure> failures)
    : DatabaseError(describeFailures(table, failures)), _table(std::move(table)), _failures(std::move(failures)) {}

void throwSqliteError(sqlite3* db, int rc, std::string_view doing) {
  std::string message;
  if (!doing.empty()) {
    message.append(doing);
    message += ": ";
  }
  // The connection's message belongs to the last call; a bare code (no connection) has only its text.
  message += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if ((rc & 0xff) == SQLITE_CONSTRAINT) throw ConstraintError(message, rc);
  throw DatabaseError(message, rc);
}

}  // namespace kelvara
