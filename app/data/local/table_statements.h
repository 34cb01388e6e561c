#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/data/local/dao_support.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/local/stored_instant.h"
#include "app/data/local/stored_precision.h"
#include "app/data/local/table_mapping.h"

// Statements over one table, built from its column list and a change set. They run on the
// database worker; the SQL text depends only on which columns are present, never on values.
namespace kelvara {

// Rows of SELECT <every column> FROM t <clause>.
template <typename Table>
std::vector<typename Table::Row> selectRows(Connection& connection, std::string_view clause,
                                            std::span<const SqlValue> params = {}) {
  Statement statement = connection.prepare(selectStatement<Table>(clause));
  statement.bindAll(params);
  const RowReader<Table> reader(statement);
  std::vector<typename Table::Row> rows;
  while (statement.step()) rows.push_back(reader.read(statement));
  return rows;
}

template <typename Table>
std::vector<typename Table::Row> selectRows(Connection& connection, std::string_view clause,
                                            std::initializer_list<SqlValue> params) {
  return selectRows<Table>(connection, clause, std::span<const SqlValue>(params.begin(), params.size()));
}

template <typename Table>
std::optional<typename Table::Row> selectRow(Connection& connection, std::string_view clause,
                                             std::span<const SqlValue> params = {}) {
  Statement statement = connection.prepare(selectStatement<Table>(clause));
  statement.bindAll(params);
  const RowReader<Table> reader(statement);
  if (!statement.step()) return std::nullopt;
  return reader.read(statement);
}

template <typename Table>
std::optional<typename Table::Row> selectRow(Connection& connection, std::string_view clause,
                                             std::initializer_list<SqlValue> params) {
  return selectRow<Table>(connection, clause, std::span<const SqlValue>(params.begin(), params.size()));
}

// The single value of a one-column query (COUNT, MIN, MAX); none for NULL or no row.
inline std::optional<int64_t> selectInteger(Connection& connection, std::string_view sql,
                                            std::span<const SqlValue> params = {}) {
  Statement statement = connection.prepare(sql);
  statement.bindAll(params);
  if (!statement.step() || statement.isNull(0)) return std::nullopt;
  return statement.integer(0);
}

enum class OnConflict { fail, replace };

inline std::optional<int64_t> selectInteger(Connection& connection, std::string_view sql,
                                            std::initializer_list<SqlValue> params) {
  return selectInteger(connection, sql, std::span<const SqlValue>(params.begin(), params.size()));
}

// A row's primary key: its parts in the order of Table::primaryKey.
using RowKey = std::vector<std::string>;

namespace detail {

// "WHERE (k1, k2) IN (SELECT … FROM json_each(?))" over the primary key, and the list to bind.
template <typename Table>
std::pair<std::string, SqlValue> whereKeyAmong(const std::vector<RowKey>& keys) {
  constexpr int parts = static_cast<int>(Table::primaryKey.size());
  std::string columns, extracts;
  for (int i = 0; i < parts; ++i) {
    if (i > 0) {
      columns += ", ";
      extracts += ", ";
    }
    columns += quoted(Table::primaryKey[i]);
    extracts += "json_extract(value, '$[" + std::to_string(i) + "]')";
  }
  SqlValue list;
  if constexpr (parts == 1) {
    // A plain list of ids: no extraction per element.
    std::vector<std::string> ids;
    ids.reserve(keys.size());
    for (const auto& key : keys) ids.push_back(key.at(0));
    list = dao::idListValue(ids);
    extracts = "value";
  } else {
    list = dao::keyListValue(keys);
  }
  return {"WHERE (" + columns + ") IN (SELECT " + extracts + " FROM json_each(?))", std::move(list)};
}

// The row's key parts in the order of Table::primaryKey (key columns are texts).
template <typename Table>
RowKey rowKeyOf(const typename Table::Row& row) {
  RowKey key;
  for (const auto& part : Table::primaryKey) {
    forEachColumn<Table>([&](const auto& c) {
      if constexpr (std::is_same_v<typename std::remove_cvref_t<decltype(c)>::Field, std::string>) {
        if (part == c.name) key.push_back(row.*c.rowField);
      }
    });
  }
  return key;
}

}  // namespace detail

// The stored stamp and upload mark of the rows whose keys are among `keys`, by key, in one statement.
template <typename Table>
std::map<RowKey, StoredSyncState> storedSyncStates(Connection& connection, const std::vector<RowKey>& keys) {
  std::map<RowKey, StoredSyncState> found;
  if (keys.empty()) return found;
  constexpr int parts = static_cast<int>(Table::primaryKey.size());
  std::string columns;
  for (int i = 0; i < parts; ++i) columns += quoted(Table::primaryKey[i]) + ", ";
  const auto [where, list] = detail::whereKeyAmong<Table>(keys);
  Statement statement = connection.prepare("SELECT " + columns + "\"updated_at\", \"synced_at\" IS NULL FROM " +
                                           quoted(Table::name) + " " + where);
  statement.bind(1, list);
  while (statement.step()) {
    RowKey key;
    for (int i = 0; i < parts; ++i) key.push_back(statement.text(i));
    found.emplace(std::move(key), StoredSyncState{fromStoredSeconds(statement.integer(parts)),
                                                  statement.integer(parts + 1) != 0});
  }
  return found;
}

// The stored `updated_at` of the rows whose keys are among `keys`, by key (keys without a row
// are absent): one statement for the whole list, each key found through the primary key.
template <typename Table>
std::map<RowKey, Instant> storedUpdatedAt(Connection& connection, const std::vector<RowKey>& keys) {
  std::map<RowKey, Instant> found;
  for (auto& [key, state] : storedSyncStates<Table>(connection, keys)) found.emplace(key, state.updatedAt);
  return found;
}

// The stored rows whose keys are among `keys`, by key, in one statement.
template <typename Table>
std::map<RowKey, typename Table::Row> storedRowsByKey(Connection& connection, const std::vector<RowKey>& keys) {
  std::map<RowKey, typename Table::Row> found;
  if (keys.empty()) return found;
  const auto [where, list] = detail::whereKeyAmong<Table>(keys);
  for (auto& row : selectRows<Table>(connection, where, {list})) {
    RowKey key = detail::rowKeyOf<Table>(row);
    found.emplace(std::move(key), std::move(row));
  }
  return found;
}

// "INSERT [OR REPLACE] INTO t (c1, c2) VALUES (?, ?)" for the present columns, and the values to bind.
template <typename Table>
std::pair<std::string, std::vector<SqlValue>> insertStatement(
    const std::vector<std::pair<std::string_view, SqlValue>>& columns, OnConflict onConflict) {
  std::string sql = onConflict == OnConflict::replace ? "INSERT OR REPLACE INTO " : "INSERT INTO ";
  sql += quoted(Table::name);
  std::vector<SqlValue> values;
  if (columns.empty()) {
    sql += " DEFAULT VALUES";
    return {sql, values};
  }
  std::string names, marks;
  for (const auto& [name, value] : columns) {
    if (!values.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += quoted(name);
    marks += '?';
    values.push_back(value);
  }
  sql += " (" + names + ") VALUES (" + marks + ")";
  return {sql, values};
}

// INSERT [OR REPLACE] INTO t (present columns) VALUES (...); returns the new row id.
template <typename Table>
int64_t insertRow(Connection& connection, const typename Table::Companion& change,
                  OnConflict onConflict = OnConflict::fail) {
  const auto [sql, values] = insertStatement<Table>(changeSetColumns<Table>(change), onConflict);
  connection.execute(sql, values);
  return connection.lastInsertRowid();
}

// "INSERT INTO t (...) VALUES (...) ON CONFLICT (<key>) DO UPDATE SET c = excluded.c, ..." for
// the present columns (DO NOTHING when only key columns are present), and the values to bind.
template <typename Table>
std::pair<std::string, std::vector<SqlValue>> upsertStatement(
    const std::vector<std::pair<std::string_view, SqlValue>>& columns) {
  auto [sql, values] = insertStatement<Table>(columns, OnConflict::fail);
  std::string updates;
  for (const auto& [name, value] : columns) {
    bool key = false;
    for (const auto& k : Table::primaryKey) key = key || k == name;
    if (key) continue;
    if (!updates.empty()) updates += ", ";
    updates += quoted(name) + " = excluded." + quoted(name);
  }
  std::string target;
  for (const auto& k : Table::primaryKey) {
    if (!target.empty()) target += ", ";
    target += quoted(k);
  }
  sql += " ON CONFLICT (" + target + ") DO " + (updates.empty() ? "NOTHING" : "UPDATE SET " + updates);
  return {sql, values};
}

// Inserts the change set or, when its primary key exists, updates that row's present columns.
template <typename Table>
void upsertRow(Connection& connection, const typename Table::Companion& change) {
  const auto [sql, values] = upsertStatement<Table>(changeSetColumns<Table>(change));
  connection.execute(sql, values);
}

// upsertRow for each change set in order; a run of change sets with the same columns shares
// one statement, built and prepared once.
template <typename Table>
void upsertRows(Connection& connection, std::span<const typename Table::Companion> changes) {
  std::optional<Statement> statement;
  std::vector<std::string_view> statementColumns;
  std::vector<std::string_view> names;
  for (const auto& change : changes) {
    auto columns = changeSetColumns<Table>(change);
    names.clear();
    for (const auto& column : columns) names.push_back(column.first);
    if (!statement || names != statementColumns) {
      statement.reset();
      statement.emplace(connection.prepare(upsertStatement<Table>(columns).first));
      statementColumns = names;
    } else {
      statement->reset();
    }
    for (size_t i = 0; i < columns.size(); ++i) statement->bind(static_cast<int>(i + 1), columns[i].second);
    statement->run();
  }
}

// UPDATE t SET <present columns> <where>; returns the number of rows changed. A change set
// with nothing present changes nothing.
template <typename Table>
int64_t updateRows(Connection& connection, const typename Table::Companion& change, std::string_view where,
                   std::span<const SqlValue> whereParams = {}) {
  const auto columns = changeSetColumns<Table>(change);
  if (columns.empty()) return 0;
  std::string sql = "UPDATE " + quoted(Table::name) + " SET ";
  std::vector<SqlValue> values;
  for (const auto& [name, value] : columns) {
    if (!values.empty()) sql += ", ";
    sql += quoted(name) + " = ?";
    values.push_back(value);
  }
  sql += ' ';
  sql += where;
  values.insert(values.end(), whereParams.begin(), whereParams.end());
  return connection.execute(sql, values);
}

template <typename Table>
int64_t updateRows(Connection& connection, const typename Table::Companion& change, std::string_view where,
                   std::initializer_list<SqlValue> whereParams) {
  return updateRows<Table>(connection, change, where, std::span<const SqlValue>(whereParams.begin(), whereParams.size()));
}

}  // namespace kelvara
