/*
 * Test helpers for schema upgrades. They build and change database files through the SQLite C API,
 * using fixture scripts found through KELVARA_SOURCE_DIR, then read results back through the
 * store's Connection. queryRows turns each result row into optional texts, and schemaShape and
 * rowsMatch build on it to compare schemas and rows. ExpectedCell lets an expected row accept
 * NULL, an exact text, or a whole-second stamp inside a window the caller gives. Setup failures
 * throw std::runtime_error, while row mismatches come back as gtest assertion results.
 */
#include "tests/support/upgrade_fixture.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/base/time.h"
#include "tests/support/fake_time.h"

namespace kelvara::testing {
namespace {

// Reads the whole fixture into one string; a missing or unreadable file throws with the resolved
// path.
std::string readScript(std::string_view name) {
  const std::string path = upgradeFixturePath(name);
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read fixture " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// sqlite3_exec runs the statements in order and stops at the first failure, leaving earlier ones
// applied. SQLite allocates the message, so it is copied before sqlite3_free and thrown with the
// caller's label.
void execAll(sqlite3* db, const std::string& sql, const std::string& what) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw std::runtime_error(what + ": " + text);
  }
}

// Holds one raw handle for a helper's scope; the destructor closes it, so a throw from execAll
// still closes the file.
class RawFile {
 public:
  explicit RawFile(const std::string& path) {
    // sqlite3_open can return a handle even when it fails, so it is read for the message and
    // closed here, since the destructor does not run when the constructor throws.
    if (sqlite3_open(path.c_str(), &_db) != SQLITE_OK) {
      std::string message = sqlite3_errmsg(_db);
      sqlite3_close(_db);
      throw std::runtime_error("cannot open " + path + ": " + message);
    }
  }
  ~RawFile() { sqlite3_close(_db); }
  sqlite3* get() const { return _db; }

 private:
  sqlite3* _db = nullptr;
};

}  // namespace

// With the variable set to /src and name "a.sql", the result is
// /src/tests/data/local/upgrades/fixtures/a.sql.
std::string upgradeFixturePath(std::string_view name) {
  const char* source = std::getenv("KELVARA_SOURCE_DIR");
  if (!source) throw std::runtime_error("KELVARA_SOURCE_DIR is not set");
  return std::string(source) + "/tests/data/local/upgrades/fixtures/" + std::string(name);
}

void buildLegacyFile(const std::string& path, const std::vector<std::string_view>& scripts,
                     std::string_view extraSql) {
  RawFile file(path);
  // Scripts run in list order, and each is labelled by its name in any error.
  for (const auto name : scripts) execAll(file.get(), readScript(name), "fixture " + std::string(name));
  if (!extraSql.empty()) execAll(file.get(), std::string(extraSql), "extra fixture statements");
}

void execOnFile(const std::string& path, std::string_view sql) {
  RawFile file(path);
  execAll(file.get(), std::string(sql), "statement on " + path);
}

std::vector<Cells> queryRows(Connection& connection, std::string_view sql) {
  Statement statement = connection.prepare(sql);
  std::vector<Cells> rows;
  while (statement.step()) {
    Cells row;
    for (int i = 0; i < statement.columnCount(); ++i) {
      // Each non-NULL cell is taken through statement.text, so ExpectedCell compares texts.
      row.push_back(statement.isNull(i) ? std::nullopt : std::optional<std::string>(statement.text(i)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

SchemaShape schemaShape(Connection& connection) {
  SchemaShape shape;
  // Tables are sorted by name, so files that created them in a different order still compare
  // equal.
  for (const auto& row : queryRows(connection,
                                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                   "ORDER BY name")) {
    shape.tables.push_back(*row[0]);
    // The table name is spliced in as a quoted SQL literal.
    shape.columns.push_back(queryRows(connection, "SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                                  "pragma_table_info('" + *row[0] + "') ORDER BY name"));
  }
  // Indexes whose sql is NULL are the ones SQLite creates itself for key or UNIQUE constraints, so
  // they are left out.
  shape.indexes = queryRows(connection,
                            "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                            "ORDER BY name");
  return shape;
}

int64_t localSeconds(int year, int month, int day, int hour, int minute) {
  return toUnixSeconds(localInstant(year, month, day, hour, minute));
}

bool ExpectedCell::matches(const std::optional<std::string>& actual, int64_t nowFrom, int64_t nowTo) const {
  switch (_kind) {
    case Kind::null:
      return !actual;
    case Kind::text:
      return actual == _text;
    case Kind::now: {
      if (!actual) return false;
      try {
        size_t used = 0;
        // used == size rejects text such as "12x", and stoll throws on non-numeric or overflowing
        // text; both give false. The window is inclusive: with 100 and 102, "100" to "102" match,
        // but "103" does not.
        const int64_t value = std::stoll(*actual, &used);
        return used == actual->size() && value >= nowFrom && value <= nowTo;
      } catch (const std::exception&) {
        return false;
      }
    }
  }
  return false;
}

std::string ExpectedCell::describe() const {
  switch (_kind) {
    case Kind::null:
      return "NULL";
    case Kind::now:
      return "<the upgrade's time>";
    case Kind::text:
      break;
  }
  return "'" + _text + "'";
}

::testing::AssertionResult rowsMatch(const std::vector<Cells>& actual, const std::vector<ExpectedRow>& expected,
                                     int64_t nowFrom, int64_t nowTo) {
  auto show = [](const std::optional<std::string>& cell) { return cell ? "'" + *cell + "'" : std::string("NULL"); };
  // On a row-count mismatch, every actual row is listed so the log shows what the query returned.
  if (actual.size() != expected.size()) {
    auto failure = ::testing::AssertionFailure() << actual.size() << " rows where " << expected.size()
                                                 << " were expected; rows:";
    for (const auto& row : actual) {
      failure << "\n ";
      for (const auto& cell : row) failure << ' ' << show(cell);
    }
    return failure;
  }
  // Rows are compared by position, so actual and expected must be in the same order.
  for (size_t r = 0; r < actual.size(); ++r) {
    if (actual[r].size() != expected[r].size()) {
      return ::testing::AssertionFailure() << "row " << r << " has " << actual[r].size() << " cells where "
                                           << expected[r].size() << " were expected";
    }
    for (size_t c = 0; c < actual[r].size(); ++c) {
      if (!expected[r][c].matches(actual[r][c], nowFrom, nowTo)) {
        // The row's first cell is shown to identify it; this line is only reached when the row has
        // at least one cell.
        return ::testing::AssertionFailure() << "row " << r << " (first cell " << show(actual[r][0]) << "), cell "
                                             << c << ": " << show(actual[r][c]) << " where "
                                             << expected[r][c].describe() << " was expected";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kelvara::testing
