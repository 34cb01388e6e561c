#pragma once

#include <cstdint>
#include <initializer_list>
#include <list>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "app/data/local/sql_value.h"
#include "app/data/local/sqlite_statement.h"

struct sqlite3;

namespace kelvara {

// The names of tables whose rows a write changed.
using TableSet = std::set<std::string>;

// One SQLite connection (RAII), used by one thread at a time: the database worker.
// It remembers which tables committed writes changed, for the watched queries.
class Connection {
 public:
  // Opens (creating when missing) the file at `path` and sets the busy timeout, so a second
  // connection on the same file waits for a lock instead of failing at once. Not movable:
  // SQLite's callbacks hold its address.
  explicit Connection(const std::string& path);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Prepares exactly one statement; text after it is an error.
  Statement prepare(std::string_view sql);
  // Prepares, binds and runs one statement; returns the number of rows it changed.
  int64_t execute(std::string_view sql, std::span<const SqlValue> params = {});
  int64_t execute(std::string_view sql, std::initializer_list<SqlValue> params) {
    return execute(sql, std::span<const SqlValue>(params.begin(), params.size()));
  }

  int userVersion();
  void setUserVersion(int version);

  bool inTransaction() const;
  // Runs `work` so that its statements take effect together or not at all: a transaction,
  // or a savepoint when one is already open. An exception rolls back and propagates.
  template <typename F>
  auto transaction(F&& work) -> std::invoke_result_t<F&> {
    const std::string savepoint = begin();
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        work();
        commit(savepoint);
      } else {
        auto result = work();
        commit(savepoint);
        return result;
      }
    } catch (...) {
      rollback(savepoint);
      throw;
    }
  }

  int64_t lastInsertRowid() const;
  int64_t totalChanges() const;
  // A number that changes whenever the file's content may have changed, through this
  // connection or any other (another process's commit included; committing a transaction of
  // this connection moves it even when nothing was written). A result read after it was
  // taken still holds while it stays the same.
  uint32_t dataVersion();

  // Tables changed by writes since the last call, once no transaction is open any more.
  // Writes that were rolled back are forgotten.
  TableSet takeChangedTables();

  sqlite3* handle() const { return _db; }

 private:
  friend class Statement;
  void noteWrites(const std::vector<std::string>& tables);
  void giveBack(std::string sql, sqlite3_stmt* statement, std::vector<std::string> writtenTables);

  // Prepared statements not in use, by their text: a DAO runs the same few statements over and
  // over, and parsing one costs far more than running it. When full, the one given back
  // longest ago makes room: one-off texts must not crowd out the statements in use.
  struct CachedStatement {
    std::string sql;
    sqlite3_stmt* statement;
    std::vector<std::string> writtenTables;
  };
  using CacheList = std::list<CachedStatement>;
  CacheList _cachedByAge;  // most recently given back first
  std::unordered_multimap<std::string, CacheList::iterator> _statementCache;
  std::string begin();
  void commit(const std::string& savepoint);
  void rollback(const std::string& savepoint) noexcept;
  static int authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);
  static void onRollback(void* self);

  sqlite3* _db = nullptr;
  int _savepointDepth = 0;
  std::vector<std::string>* _collectingWrites = nullptr;
  TableSet _committed;  // changed by writes that took effect
  TableSet _pending;    // changed inside the open transaction
};

}  // namespace kelvara
