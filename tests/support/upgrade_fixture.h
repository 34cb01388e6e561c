#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/local/sqlite_connection.h"

namespace kelvara::testing {

// The SQL script of that name under tests/data/local/upgrades/fixtures/.
std::string upgradeFixturePath(std::string_view name);

// Builds a database file as an older release left it: runs the fixture scripts in order,
// then `extraSql`, through SQLite directly (nothing of the store touches it).
void buildLegacyFile(const std::string& path, const std::vector<std::string_view>& scripts,
                     std::string_view extraSql = {});

// Runs statements on a file through SQLite directly, outside the store.
void execOnFile(const std::string& path, std::string_view sql);

// One result row as texts, NULL as none.
using Cells = std::vector<std::optional<std::string>>;
std::vector<Cells> queryRows(Connection& connection, std::string_view sql);

// What makes two files' schemas equal: per table, its columns (name, type, NOT NULL,
// default, key position), sorted by name, since a column added to an existing table comes
// last; per index, its table and statement. SQLite's own objects are left out.
struct SchemaShape {
  std::vector<std::string> tables;
  std::vector<std::vector<Cells>> columns;  // per table, in the order of `tables`
  std::vector<Cells> indexes;               // name, table, statement
  bool operator==(const SchemaShape&) const = default;
};
SchemaShape schemaShape(Connection& connection);

// Unix seconds of a local wall-clock time (the process's TZ).
int64_t localSeconds(int year, int month, int day, int hour = 0, int minute = 0);

// A cell as a test expects it: a text, a whole number, NULL, or a stamp taken while the
// upgrade ran (whole Unix seconds between the moments before and after the opening).
class ExpectedCell {
 public:
  ExpectedCell(const char* text) : _kind(Kind::text), _text(text) {}
  ExpectedCell(std::string text) : _kind(Kind::text), _text(std::move(text)) {}
  ExpectedCell(int64_t number) : _kind(Kind::text), _text(std::to_string(number)) {}
  ExpectedCell(int number) : ExpectedCell(int64_t{number}) {}
  ExpectedCell(std::nullptr_t) : _kind(Kind::null) {}
  static ExpectedCell upgradeTime() { return ExpectedCell(Kind::now); }

  bool matches(const std::optional<std::string>& actual, int64_t nowFrom, int64_t nowTo) const;
  std::string describe() const;

 private:
  enum class Kind { text, null, now };
  explicit ExpectedCell(Kind kind) : _kind(kind) {}
  Kind _kind;
  std::string _text;
};
using ExpectedRow = std::vector<ExpectedCell>;

// Compares a query's rows with the expected ones, cell by cell, naming the first difference.
::testing::AssertionResult rowsMatch(const std::vector<Cells>& actual, const std::vector<ExpectedRow>& expected,
                                     int64_t nowFrom, int64_t nowTo);

}  // namespace kelvara::testing
