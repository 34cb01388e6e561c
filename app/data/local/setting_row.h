#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/data/local/column.h"
#include "app/data/local/sql_value.h"
#include "app/data/local/value.h"

namespace kelvara {

// One key/value pair of `settings`; the empty value means "not set".
struct Setting {
  std::string key;
  std::string value;

  bool operator==(const Setting&) const = default;
};

struct SettingsTable;

// A change set of `settings`. There is no insert form: callers give both slots.
struct SettingsCompanion {
  using Table = SettingsTable;

  Value<std::string> key;
  Value<std::string> value;
  Value<int64_t> rowid;  // SQLite's own row number; nothing fills it

  std::vector<std::pair<std::string_view, SqlValue>> toColumns() const;

  bool operator==(const SettingsCompanion&) const = default;
};

struct SettingsTable {
  using Row = Setting;
  using Companion = SettingsCompanion;
  static constexpr std::string_view name = "settings";
  static constexpr std::string_view rowTypeName = "Setting";
  static constexpr std::string_view companionTypeName = "SettingsCompanion";
  static constexpr std::array<std::string_view, 1> primaryKey{"key"};
  static constexpr auto columns = std::make_tuple(column("key", "key", &Setting::key, &SettingsCompanion::key),
                                                  column("value", "value", &Setting::value, &SettingsCompanion::value));
};

std::ostream& operator<<(std::ostream& out, const Setting& row);
std::ostream& operator<<(std::ostream& out, const SettingsCompanion& change);

}  // namespace kelvara
