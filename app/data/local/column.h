#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/base/time.h"
#include "app/data/local/sql_value.h"
#include "app/data/local/sqlite_statement.h"
#include "app/data/local/stored_instant.h"
#include "app/data/local/value.h"

namespace kelvara {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// How one kind of value is stored: SQL type, bound value, value read back.
template <typename T>
struct ColumnType;

template <>
struct ColumnType<std::string> {
  static constexpr std::string_view sqlType = "TEXT";
  static constexpr bool boolean = false;
  static SqlValue toSql(const std::string& v) { return v; }
  static std::string read(const Statement& s, int i) { return s.text(i); }
};

template <>
struct ColumnType<int64_t> {
  static constexpr std::string_view sqlType = "INTEGER";
  static constexpr bool boolean = false;
  static SqlValue toSql(int64_t v) { return v; }
  static int64_t read(const Statement& s, int i) { return s.integer(i); }
};

template <>
struct ColumnType<bool> {
  static constexpr std::string_view sqlType = "INTEGER";
  static constexpr bool boolean = true;  // stored 0/1 under a CHECK; any non-zero reads as true
  static SqlValue toSql(bool v) { return int64_t{v ? 1 : 0}; }
  static bool read(const Statement& s, int i) { return s.integer(i) != 0; }
};

template <>
struct ColumnType<Instant> {
  static constexpr std::string_view sqlType = "INTEGER";
  static constexpr bool boolean = false;
  static SqlValue toSql(Instant v) { return toStoredSeconds(v); }
  static Instant read(const Statement& s, int i) { return fromStoredSeconds(s.integer(i)); }
};

// A row field's type T is the column's value type, or std::optional of it for a nullable column.
template <typename T>
struct FieldType {
  using Base = T;
  static constexpr bool nullable = false;
};
template <typename T>
struct FieldType<std::optional<T>> {
  using Base = T;
  static constexpr bool nullable = true;
};

// One column of a table: its SQL name, the row field it fills, where that field lives in the
// row and in the change set, and its SQL default (empty: none). Type and nullability come
// from the field's C++ type, so the row, the change set and the CREATE statement agree.
template <typename Row, typename Companion, typename T>
struct Column {
  using Field = T;
  using Base = typename FieldType<T>::Base;
  static constexpr bool nullable = FieldType<T>::nullable;
  static constexpr std::string_view sqlType = ColumnType<Base>::sqlType;
  static constexpr bool boolean = ColumnType<Base>::boolean;

  std::string_view name;
  std::string_view field;
  T Row::*rowField;
  Value<T> Companion::*slot;
  std::string_view defaultSql;

  // NOT NULL without a default: an insert must give it.
  constexpr bool required() const { return !nullable && defaultSql.empty(); }

  static SqlValue toSql(const T& value) {
    if constexpr (nullable) {
      return value ? ColumnType<Base>::toSql(*value) : kSqlNull;
    } else {
      return ColumnType<Base>::toSql(value);
    }
  }
};

template <typename Row, typename Companion, typename T>
constexpr Column<Row, Companion, T> column(std::string_view name, std::string_view field, T Row::*rowField,
                                           Value<T> Companion::*slot, std::string_view defaultSql = {}) {
  return {name, field, rowField, slot, defaultSql};
}

}  // namespace kelvara
