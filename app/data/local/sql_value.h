#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kelvara {

// A value bound to a statement parameter: NULL, an integer or a text.
using SqlValue = std::variant<std::monostate, int64_t, std::string>;

inline const SqlValue kSqlNull{};

// NULL for none, the value otherwise.
template <typename T>
SqlValue sqlValueOf(const std::optional<T>& value) {
  if (!value) return kSqlNull;
  return SqlValue(*value);
}

}  // namespace kelvara
