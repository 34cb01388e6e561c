#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/local/schema.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/local/table_mapping.h"

// What the upgrade steps build from the current schema: a column, a table or an index as it
// is defined today, and the rebuild of a table to today's column set.
namespace kelvara {

// ALTER TABLE t ADD COLUMN with the column's full current definition.
template <typename Table>
void addColumn(Connection& connection, std::string_view columnName) {
  std::string definition;
  forEachColumn<Table>([&](const auto& c) {
    if (c.name == columnName) definition = columnDefinition(c);
  });
  if (definition.empty()) {
    throw std::logic_error("table " + std::string(Table::name) + " has no column " + std::string(columnName));
  }
  connection.execute("ALTER TABLE " + quoted(Table::name) + " ADD COLUMN " + definition);
}

// CREATE TABLE IF NOT EXISTS with every current column.
template <typename Table>
void createTable(Connection& connection) {
  connection.execute(createTableStatement<Table>());
}

// Runs the index's own statement (there is no IF NOT EXISTS: an object of that name is an error).
void createIndex(Connection& connection, std::string_view indexName);

// Rebuilds the table to its current definition in one transaction (a savepoint inside the
// opening's): a new table with the current columns takes every row, each column filled from
// the old column of the same name; it then replaces the old table and the indexes that were
// on the old table are made again from their stored statements. Columns that are no longer
// defined go with the old table.
template <typename Table>
void rebuildTable(Connection& connection) {
  const std::string name(Table::name);
  const std::string rebuilt = name + "_rebuilt";
  connection.transaction([&] {
    std::vector<std::string> indexes;
    {
      Statement statement = connection.prepare(
          "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL ORDER BY rowid");
      statement.bind(1, name);
      while (statement.step()) indexes.push_back(statement.text(0));
    }
    // Plain CREATE TABLE: a leftover table of that name must stop the rebuild, not receive the rows.
    connection.execute("CREATE TABLE " + quoted(rebuilt) + " " + tableDefinition<Table>());
    connection.execute("INSERT INTO " + quoted(rebuilt) + " (" + selectList<Table>() + ") SELECT " +
                       selectList<Table>() + " FROM " + quoted(name));
    connection.execute("DROP TABLE " + quoted(name));
    connection.execute("ALTER TABLE " + quoted(rebuilt) + " RENAME TO " + quoted(name));
    for (const auto& sql : indexes) connection.execute(sql);
  });
}

}  // namespace kelvara
