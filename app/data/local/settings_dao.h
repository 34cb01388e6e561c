#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/data/local/app_database.h"
#include "app/data/local/setting_row.h"

namespace kelvara {

// The key/value texts of `settings`. Callers encode numbers, booleans and instants as text
// and clear a key by storing "" (there is no delete). Stateless; announces nothing.
class SettingsDao {
 public:
  explicit SettingsDao(AppDatabase& db) : _db(db) {}

  // The stored text, or none when the key was never written.
  Task<std::optional<std::string>> get(std::string key) const;
  // The stored texts of `keys`, in their order, read in one call on the worker.
  Task<std::vector<std::optional<std::string>>> getMany(std::vector<std::string> keys) const;
  // Inserts the pair, or updates the value of an existing key.
  Task<void> set(std::string key, std::string value) const;

 private:
  AppDatabase& _db;
};

}  // namespace kelvara
