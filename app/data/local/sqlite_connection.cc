#include "app/data/local/sqlite_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <iterator>

#include "app/data/local/database_error.h"

namespace kelvara {
namespace {

// How long a statement waits for another connection's lock before it fails.
constexpr int kBusyTimeoutMs = 5000;

// Enough for every statement the DAOs build; texts beyond it (one-off ones) are not kept.
constexpr size_t kStatementCacheLimit = 256;

bool onlyBlanks(const char* tail) {
  // SQLite leaves the tail after the first statement; a trailing ";" or blanks are fine.
  for (const char* p = tail; p && *p; ++p) {
    if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') return false;
  }
  return true;
}

}  // namespace

Connection::Connection(const std::string& path) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &_db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = "Cannot open the database file " + path + ": " +
                          (_db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc));
    sqlite3_close_v2(_db);
    _db = nullptr;
    throw DatabaseError(message, rc);
  }
  sqlite3_extended_result_codes(_db, 1);
  sqlite3_busy_timeout(_db, kBusyTimeoutMs);
  sqlite3_set_authorizer(_db, &Connection::authorize, this);
  sqlite3_rollback_hook(_db, &Connection::onRollback, this);
}

Connection::~Connection() {
  for (auto& cached : _cachedByAge) sqlite3_finalize(cached.statement);
  if (_db) sqlite3_close_v2(_db);
}

void Connection::giveBack(std::string sql, sqlite3_stmt* statement, std::vector<std::string> writtenTables) {
  if (_cachedByAge.size() >= kStatementCacheLimit) {
    const auto oldest = std::prev(_cachedByAge.end());
    auto [from, to] = _statementCache.equal_range(oldest->sql);
    for (auto it = from; it != to; ++it) {
      if (it->second == oldest) {
        _statementCache.erase(it);
        break;
      }
    }
    sqlite3_finalize(oldest->statement);
    _cachedByAge.erase(oldest);
  }
  _cachedByAge.push_front(CachedStatement{sql, statement, std::move(writtenTables)});
  _statementCache.emplace(std::move(sql), _cachedByAge.begin());
}

int Connection::authorize(void* self, int action, const char* a, const char*, const char*, const char*) {
  // Called while a statement is prepared: note the tables it writes. The row counts tell
  // afterwards whether it changed them (update hooks miss whole-table deletes).
  auto* connection = static_cast<Connection*>(self);
  if (connection->_collectingWrites && a &&
      (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE)) {
    auto& tables = *connection->_collectingWrites;
    if (std::find(tables.begin(), tables.end(), a) == tables.end()) tables.emplace_back(a);
  }
  return SQLITE_OK;
}

void Connection::onRollback(void* self) { static_cast<Connection*>(self)->_pending.clear(); }

void Connection::noteWrites(const std::vector<std::string>& tables) {
  auto& target = inTransaction() ? _pending : _committed;
  target.insert(tables.begin(), tables.end());
}

Statement Connection::prepare(std::string_view sql) {
  std::string key(sql);
  if (auto it = _statementCache.find(key); it != _statementCache.end()) {
    CachedStatement cached = std::move(*it->second);
    _cachedByAge.erase(it->second);
    _statementCache.erase(it);
    return Statement(*this, cached.statement, std::move(cached.writtenTables), std::move(key));
  }
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  std::vector<std::string> writes;
  _collectingWrites = &writes;
  const int rc = sqlite3_prepare_v2(_db, sql.data(), static_cast<int>(sql.size()), &statement, &tail);
  _collectingWrites = nullptr;
  if (rc != SQLITE_OK) throwSqliteError(_db, rc, "preparing a statement");
  if (!statement) throw DatabaseError("The statement text is empty.");
  const char* end = sql.data() + sql.size();
  if (tail && tail < end && !onlyBlanks(std::string(tail, end).c_str())) {
    sqlite3_finalize(statement);
    throw DatabaseError("Only one statement can be run at a time.");
  }
  return Statement(*this, statement, std::move(writes), std::move(key));
}

int64_t Connection::execute(std::string_view sql, std::span<const SqlValue> params) {
  Statement statement = prepare(sql);
  statement.bindAll(params);
  return statement.run();
}

int Connection::userVersion() {
  Statement statement = prepare("PRAGMA user_version");
  statement.step();
  return static_cast<int>(statement.integer(0));
}

void Connection::setUserVersion(int version) {
  // PRAGMA takes no parameters; the number is the program's own constant.
  execute("PRAGMA user_version = " + std::to_string(version));
}

bool Connection::inTransaction() const { return sqlite3_get_autocommit(_db) == 0; }

std::string Connection::begin() {
  if (!inTransaction()) {
    // IMMEDIATE takes the write lock at once, so two connections never deadlock upgrading
    // a read lock; the busy timeout makes the second one wait.
    execute("BEGIN IMMEDIATE");
    return {};
  }
  std::string name = "kelvara_sp" + std::to_string(++_savepointDepth);
  try {
    execute("SAVEPOINT " + name);
  } catch (...) {
    --_savepointDepth;
    throw;
  }
  return name;
}

void Connection::commit(const std::string& savepoint) {
  if (savepoint.empty()) {
    execute("COMMIT");
  } else {
    execute("RELEASE " + savepoint);
    --_savepointDepth;
  }
}

void Connection::rollback(const std::string& savepoint) noexcept {
  // A failed statement may already have ended the transaction; then there is nothing left.
  try {
    if (savepoint.empty()) {
      if (inTransaction()) execute("ROLLBACK");
    } else {
      --_savepointDepth;
      if (inTransaction()) {
        execute("ROLLBACK TO " + savepoint);
        execute("RELEASE " + savepoint);
      }
    }
  } catch (...) {
  }
}

int64_t Connection::lastInsertRowid() const { return sqlite3_last_insert_rowid(_db); }

int64_t Connection::totalChanges() const { return sqlite3_total_changes64(_db); }

uint32_t Connection::dataVersion() {
  // SQLite notices other connections' commits only when a read starts: read the schema first.
  execute("SELECT count(*) FROM sqlite_schema");
  unsigned int version = 0;
  const int status = sqlite3_file_control(_db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
  if (status != SQLITE_OK) throw DatabaseError("The data version cannot be read.", status);
  return version;
}

TableSet Connection::takeChangedTables() {
  if (inTransaction()) return {};
  // A transaction that ended without the rollback hook firing was committed.
  _committed.merge(_pending);
  _pending.clear();
  return std::exchange(_committed, {});
}

}  // namespace kelvara
