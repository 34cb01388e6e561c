#pragma once

#include <glib.h>

#include <array>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/data/local/column.h"
#include "app/data/local/database_error.h"
#include "app/data/local/sqlite_statement.h"

// The mapping layer: each table's column list (Table::columns, see task_row.h and its
// siblings) drives its CREATE statement, select list, row reads by column name, change-set
// columns, integrity check and printing.
namespace kelvara {

template <typename Table, typename F>
constexpr void forEachColumn(F&& f) {
  std::apply([&](const auto&... columns) { (f(columns), ...); }, Table::columns);
}

template <typename Table>
constexpr size_t columnCount() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(Table::columns)>>;
}

inline std::string quoted(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text += '"';
  text += name;
  text += '"';
  return text;
}

// One column's definition: "c" TYPE NULL|NOT NULL [DEFAULT d] [CHECK ("c" IN (0, 1))], as
// CREATE TABLE and the upgrades' ADD COLUMN write it.
template <typename C>
std::string columnDefinition(const C& c) {
  std::string sql = quoted(c.name);
  sql += ' ';
  sql += c.sqlType;
  sql += c.nullable ? " NULL" : " NOT NULL";
  if (!c.defaultSql.empty()) {
    sql += " DEFAULT ";
    sql += c.defaultSql;
  }
  if (c.boolean) sql += " CHECK (" + quoted(c.name) + " IN (0, 1))";
  return sql;
}

// ("c" ..., ..., PRIMARY KEY (...)): the part of CREATE TABLE after the table's name.
template <typename Table>
std::string tableDefinition() {
  std::string sql = "(";
  forEachColumn<Table>([&](const auto& c) {
    sql += columnDefinition(c);
    sql += ", ";
  });
  sql += "PRIMARY KEY (";
  for (size_t i = 0; i < Table::primaryKey.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += quoted(Table::primaryKey[i]);
  }
  sql += "))";
  return sql;
}

// CREATE TABLE IF NOT EXISTS "t" (<columns>, PRIMARY KEY (...))
template <typename Table>
std::string createTableStatement() {
  return "CREATE TABLE IF NOT EXISTS " + quoted(Table::name) + " " + tableDefinition<Table>();
}

// "c1", "c2", ... in column order.
template <typename Table>
const std::string& selectList() {
  static const std::string list = [] {
    std::string text;
    forEachColumn<Table>([&](const auto& c) {
      if (!text.empty()) text += ", ";
      text += quoted(c.name);
    });
    return text;
  }();
  return list;
}

// SELECT <every column> FROM "t" <clause>
template <typename Table>
std::string selectStatement(std::string_view clause) {
  std::string sql = "SELECT " + selectList<Table>() + " FROM " + quoted(Table::name);
  if (!clause.empty()) {
    sql += ' ';
    sql += clause;
  }
  return sql;
}

// Builds rows from a statement's results, finding each column by its name (optionally as
// "prefix.name"), never by position: upgraded files order their columns differently.
// Every NOT NULL column must be in the result; a missing nullable one reads as none.
template <typename Table>
class RowReader {
 public:
  using Row = typename Table::Row;

  explicit RowReader(const Statement& statement, std::string_view prefix = {}) {
    size_t i = 0;
    forEachColumn<Table>([&](const auto& c) {
      int index = -1;
      if (!prefix.empty()) index = statement.columnIndex(std::string(prefix) + "." + std::string(c.name));
      if (index < 0) index = statement.columnIndex(c.name);
      if (index < 0 && !c.nullable) {
        throw DatabaseError("The result has no column " + std::string(c.name) + " of table " +
                            std::string(Table::name) + ".");
      }
      _indexes[i++] = index;
    });
  }

  Row read(const Statement& statement) const {
    Row row;
    size_t i = 0;
    forEachColumn<Table>([&](const auto& c) {
      using C = std::remove_cvref_t<decltype(c)>;
      using Base = typename C::Base;
      const int index = _indexes[i++];
      if constexpr (C::nullable) {
        if (index < 0 || statement.isNull(index)) {
          row.*c.rowField = std::nullopt;
        } else {
          row.*c.rowField = ColumnType<Base>::read(statement, index);
        }
      } else {
        if (statement.isNull(index)) {
          throw DatabaseError("The stored " + std::string(Table::name) + "." + std::string(c.name) +
                              " is NULL where a value is required.");
        }
        row.*c.rowField = ColumnType<Base>::read(statement, index);
      }
    });
    return row;
  }

 private:
  std::array<int, columnCount<Table>()> _indexes{};
};

// The columns a change set writes: every present slot in column order, with the value to bind.
template <typename Table>
std::vector<std::pair<std::string_view, SqlValue>> changeSetColumns(const typename Table::Companion& change) {
  std::vector<std::pair<std::string_view, SqlValue>> columns;
  forEachColumn<Table>([&](const auto& c) {
    const auto& slot = change.*c.slot;
    if (slot.present()) columns.emplace_back(c.name, c.toSql(slot.value()));
  });
  if (change.rowid.present()) columns.emplace_back("rowid", SqlValue(change.rowid.value()));
  return columns;
}

// Whether `row` already holds every column `change` writes, compared as stored (instants in
// whole seconds), `synced_at` aside: storing the change would alter nothing but that mark.
template <typename Table>
bool rowHoldsChange(const typename Table::Row& row, const typename Table::Companion& change) {
  bool same = true;
  forEachColumn<Table>([&](const auto& c) {
    const auto& slot = change.*c.slot;
    if (!same || !slot.present() || c.name == "synced_at") return;
    same = c.toSql(slot.value()) == c.toSql(row.*c.rowField);
  });
  return same;
}

enum class WriteKind { insert, update };

// Refuses a change set before any SQL runs: on insert every required column must be given,
// and every text must be UTF-8 (the file's encoding). Tables may add their own checks.
template <typename Table>
void checkIntegrity(const typename Table::Companion& change, WriteKind kind) {
  std::vector<IntegrityError::Failure> failures;
  forEachColumn<Table>([&](const auto& c) {
    using C = std::remove_cvref_t<decltype(c)>;
    const auto& slot = change.*c.slot;
    if (!slot.present()) {
      if (kind == WriteKind::insert && c.required()) failures.push_back({std::string(c.field), "missing"});
      return;
    }
    if constexpr (std::is_same_v<typename C::Base, std::string>) {
      const std::string* text = nullptr;
      if constexpr (C::nullable) {
        if (slot.value()) text = &*slot.value();
      } else {
        text = &slot.value();
      }
      if (text && !g_utf8_validate_len(text->data(), text->size(), nullptr)) {
        failures.push_back({std::string(c.field), "not valid UTF-8 text"});
      }
    }
  });
  if constexpr (requires { Table::checkValues(change, failures); }) Table::checkValues(change, failures);
  if (!failures.empty()) throw IntegrityError(std::string(Table::name), std::move(failures));
}

namespace detail {

inline void printValue(std::ostream& out, const std::string& v) { out << v; }
inline void printValue(std::ostream& out, int64_t v) { out << v; }
inline void printValue(std::ostream& out, bool v) { out << (v ? "true" : "false"); }
inline void printValue(std::ostream& out, Instant v) { out << formatLocalInstant(v); }
template <typename T>
void printValue(std::ostream& out, const std::optional<T>& v) {
  if (v) {
    printValue(out, *v);
  } else {
    out << "null";
  }
}
template <typename T>
void printSlot(std::ostream& out, const Value<T>& slot) {
  if (!slot.present()) {
    out << "Value.absent()";
    return;
  }
  out << "Value(";
  printValue(out, slot.value());
  out << ')';
}

}  // namespace detail

// Type(field: value, ...), the fields in column order.
template <typename Table>
std::ostream& printRow(std::ostream& out, const typename Table::Row& row) {
  out << Table::rowTypeName << '(';
  bool first = true;
  forEachColumn<Table>([&](const auto& c) {
    if (!first) out << ", ";
    first = false;
    out << c.field << ": ";
    detail::printValue(out, row.*c.rowField);
  });
  return out << ')';
}

template <typename Table>
std::ostream& printChangeSet(std::ostream& out, const typename Table::Companion& change) {
  out << Table::companionTypeName << '(';
  forEachColumn<Table>([&](const auto& c) {
    out << c.field << ": ";
    detail::printSlot(out, change.*c.slot);
    out << ", ";
  });
  out << "rowid: ";
  detail::printSlot(out, change.rowid);
  return out << ')';
}

}  // namespace kelvara
