#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

struct sqlite3;

namespace kelvara {

// Every failure of the store is one of these. `sqliteCode()` is SQLite's extended result
// code when SQLite refused the statement, 0 when the store refused it itself.
class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& message, int sqliteCode = 0)
      : std::runtime_error(message), _sqliteCode(sqliteCode) {}
  int sqliteCode() const { return _sqliteCode; }

 private:
  int _sqliteCode;
};

// SQLite refused a write: NOT NULL, CHECK, or a second row with the same primary key.
class ConstraintError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// A statement was issued after the database was closed.
class DatabaseClosedError : public DatabaseError {
 public:
  DatabaseClosedError() : DatabaseError("The database is closed.") {}
};

// A change set was refused before any SQL ran: each entry names the row field and why.
class IntegrityError : public DatabaseError {
 public:
  struct Failure {
    std::string field;
    std::string message;
    bool operator==(const Failure&) const = default;
  };

  IntegrityError(std::string table, std::vector<Failure> failures);
  const std::string& table() const { return _table; }
  const std::vector<Failure>& failures() const { return _failures; }

 private:
  std::string _table;
  std::vector<Failure> _failures;
};

// Raises the error SQLite reported on `db` for result code `rc` (ConstraintError for the
// constraint family), prefixed with what the store was doing.
[[noreturn]] void throwSqliteError(sqlite3* db, int rc, std::string_view doing = {});

}  // namespace kelvara
