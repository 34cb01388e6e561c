/*
 * Wraps one sqlite3_stmt: it binds SqlValue parameters, steps the statement and reads result
 * columns by index. Each step compares the connection's total change count before and after; when
 * the count moved, it reports the statement's written tables, and the connection files them as
 * pending or committed. When the object ends, a statement with a cache key is reset, cleared and
 * given back to the connection's cache. Any other statement is finalized.
 */
#include "app/data/local/sqlite_statement.h"

#include <glib.h>
#include <sqlite3.h>

#include <utility>

#include "app/data/local/database_error.h"
#include "app/data/local/sqlite_connection.h"

namespace kelvara {

// With no cache key, the destructor finalizes the statement.
Statement::Statement(Connection& connection, sqlite3_stmt* statement, std::vector<std::string> writtenTables)
    : _connection(&connection), _statement(statement), _writtenTables(std::move(writtenTables)) {}

Statement::Statement(Connection& connection, sqlite3_stmt* statement, std::vector<std::string> writtenTables,
                     std::string cacheKey)
    : _connection(&connection),
      _statement(statement),
      _writtenTables(std::move(writtenTables)),
      _cacheKey(std::move(cacheKey)) {}

// The source is left with a null statement, so its destructor returns at once. It keeps its
// connection pointer.
Statement::Statement(Statement&& other) noexcept
    : _connection(other._connection),
      _statement(std::exchange(other._statement, nullptr)),
      _writtenTables(std::move(other._writtenTables)),
      _cacheKey(std::move(other._cacheKey)) {}

Statement::~Statement() {
  if (!_statement) return;
  if (_cacheKey.empty()) {
    sqlite3_finalize(_statement);
    return;
  }
  // Reset and cleared before it goes back, so the next prepare of the same text gets a statement
  // at its start with no stale parameters. giveBack may finalize the oldest cached statement to
  // make room.
  sqlite3_reset(_statement);
  sqlite3_clear_bindings(_statement);
  _connection->giveBack(std::move(_cacheKey), _statement, std::move(_writtenTables));
}

Statement& Statement::bind(int index, const SqlValue& value) {
  int rc = SQLITE_OK;
  if (const auto* integer = std::get_if<int64_t>(&value)) {
    rc = sqlite3_bind_int64(_statement, index, *integer);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the bound string may end right after the
    // call.
    rc = sqlite3_bind_text64(_statement, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else {
    rc = sqlite3_bind_null(_statement, index);
  }
  if (rc != SQLITE_OK) throwSqliteError(_connection->handle(), rc, "binding a parameter");
  return *this;
}

Statement& Statement::bindAll(std::span<const SqlValue> values) {
  // values[0] goes to parameter 1, and so on. Parameters that are never bound read as NULL.
  for (size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
  return *this;
}

bool Statement::step() {
  sqlite3* db = _connection->handle();
  const int64_t before = sqlite3_total_changes64(db);
  const int rc = sqlite3_step(_statement);
  // The comparison is made around each step, so an UPDATE or DELETE is noticed even though it
  // returns no row. A SELECT leaves the count unchanged and marks nothing.
  if (sqlite3_total_changes64(db) != before) _connection->noteWrites(_writtenTables);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(_statement);  // leaves the statement reusable; the error stays on the connection
  throwSqliteError(db, rc);
}

int64_t Statement::run() {
  // Counted here: sqlite3_changes() would report an earlier statement's rows after a SELECT or DDL.
  sqlite3* db = _connection->handle();
  const int64_t before = sqlite3_total_changes64(db);
  while (step()) {
  }
  // Example: the total is 40 before and the statement updates 3 rows, so it is 43 after and the
  // result is 3. A SELECT gives 0.
  return sqlite3_total_changes64(db) - before;
}

void Statement::reset() {
  sqlite3_reset(_statement);
  sqlite3_clear_bindings(_statement);
}

int Statement::columnCount() const { return sqlite3_column_count(_statement); }

std::string_view Statement::columnName(int index) const {
  const char* name = sqlite3_column_name(_statement, index);
  return name ? std::string_view(name) : std::string_view();
}

int Statement::columnIndex(std::string_view name) const {
  const int count = columnCount();
  for (int i = 0; i < count; ++i) {
    const std::string_view candidate = columnName(i);
    // Sizes are compared first because the case-insensitive compare looks only at name.size()
    // bytes, and would otherwise accept a longer column name that starts with `name`.
    if (candidate.size() == name.size() &&
        g_ascii_strncasecmp(candidate.data(), name.data(), name.size()) == 0) {
      return i;
    }
  }
  return -1;
}

bool Statement::isNull(int index) const { return sqlite3_column_type(_statement, index) == SQLITE_NULL; }

int64_t Statement::integer(int index) const { return sqlite3_column_int64(_statement, index); }

std::string Statement::text(int index) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_statement, index));
  // The size is read after sqlite3_column_text, so it counts the bytes of the converted text. A
  // NULL column gives a null pointer and so an empty string.
  const int size = sqlite3_column_bytes(_statement, index);
  return data ? std::string(data, static_cast<size_t>(size)) : std::string();
}

}  // namespace kelvara
