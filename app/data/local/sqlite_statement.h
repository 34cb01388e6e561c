#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/local/sql_value.h"

struct sqlite3_stmt;

namespace kelvara {

class Connection;

// One prepared statement (RAII). Values are only ever bound to parameters; columns of a
// result are found by name with columnIndex() and read by the index it gives.
class Statement {
 public:
  Statement(Connection& connection, sqlite3_stmt* statement, std::vector<std::string> writtenTables);
  // A statement of the connection's cache: given back to it, reset, when this object ends.
  Statement(Connection& connection, sqlite3_stmt* statement, std::vector<std::string> writtenTables,
            std::string cacheKey);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1.
  Statement& bind(int index, const SqlValue& value);
  Statement& bindAll(std::span<const SqlValue> values);

  // Advances to the next result row: true while there is one. Raises the SQLite error.
  bool step();
  // Runs the statement to its end and returns the number of rows it changed.
  int64_t run();
  void reset();

  int columnCount() const;
  std::string_view columnName(int index) const;
  // Index of the result column of that name (case-insensitive, as SQL names are), or -1.
  int columnIndex(std::string_view name) const;

  bool isNull(int index) const;
  int64_t integer(int index) const;
  std::string text(int index) const;

  // The tables this statement writes (known from preparing it).
  const std::vector<std::string>& writtenTables() const { return _writtenTables; }
  sqlite3_stmt* handle() const { return _statement; }

 private:
  Connection* _connection;
  sqlite3_stmt* _statement;
  std::vector<std::string> _writtenTables;
  std::string _cacheKey;  // empty when the statement is finalized at the end
};

}  // namespace kelvara
