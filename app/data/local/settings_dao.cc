#include "app/data/local/settings_dao.h"

#include "app/data/local/table_statements.h"

namespace kelvara {

Task<std::optional<std::string>> SettingsDao::get(std::string key) const {
  auto work = [key = std::move(key)](Connection& c) -> std::optional<std::string> {
    auto row = selectRow<SettingsTable>(c, "WHERE key = ?", {key});
    if (!row) return std::nullopt;
    return std::move(row->value);
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<std::optional<std::string>>> SettingsDao::getMany(std::vector<std::string> keys) const {
  auto work = [keys = std::move(keys)](Connection& c) {
    std::vector<std::optional<std::string>> values(keys.size());
    if (keys.empty()) return values;
    // One statement over the whole table: it holds a few dozen rows, and a long "IN (?, ...)"
    // list makes SQLite build a temporary index on every call, which costs more than the scan.
    // (One statement per key would take and drop the file lock once per key.)
    for (Setting& row : selectRows<SettingsTable>(c, "")) {
      for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == row.key) values[i] = row.value;
      }
    }
    return values;
  };
  co_return co_await _db.run(std::move(work));
}

Task<void> SettingsDao::set(std::string key, std::string value) const {
  SettingsCompanion change{.key = std::move(key), .value = std::move(value)};
  checkIntegrity<SettingsTable>(change, WriteKind::insert);
  auto work = [change = std::move(change)](Connection& c) { upsertRow<SettingsTable>(c, change); };
  co_await _db.run(std::move(work));
}

}  // namespace kelvara
