/*
 * Maps the settings record and single keys onto the key/value DAO. Reads go straight to the DAO,
 * and multi-key writes run every set inside one database transaction. load is loadWith with no
 * extra keys: that reads the record keys and the caller's keys in one getMany and splits the
 * results by position.
 */
#include "app/data/repositories/settings_repository.h"

#include <utility>

#include "app/data/local/await_inline.h"

namespace kelvara {

SettingsRepository::SettingsRepository(AppDatabase& db) : _db(db), _dao(db) {}

Task<std::optional<std::string>> SettingsRepository::getString(std::string key) const {
  const auto alive = keepAlive();
  co_return co_await _dao.get(std::move(key));
}

Task<std::vector<std::optional<std::string>>> SettingsRepository::getStrings(std::vector<std::string> keys) const {
  const auto alive = keepAlive();
  co_return co_await _dao.getMany(std::move(keys));
}

Task<void> SettingsRepository::setString(std::string key, std::string value) {
  const auto alive = keepAlive();
  co_await _dao.set(std::move(key), std::move(value));
}

Task<void> SettingsRepository::setStrings(SettingsEntries entries) {
  const auto alive = keepAlive();
  // No keys means no transaction is opened at all.
  if (entries.empty()) co_return;
  auto work = [this, entries = std::move(entries)](Connection&) {
    for (const auto& [key, value] : entries) awaitInline(_dao.set(key, value));
  };
  co_await _db.transaction(std::move(work));
}

Task<AppSettings> SettingsRepository::load() const {
  const auto alive = keepAlive();
  RecordAndStrings loaded = co_await loadWith({});
  co_return std::move(loaded.record);
}

Task<SettingsRepository::RecordAndStrings> SettingsRepository::loadWith(std::vector<std::string> keys) const {
  const auto alive = keepAlive();
  // The record keys come first, so the extra keys' values start at index kRecordKeys.size().
  std::vector<std::string> all(kRecordKeys.begin(), kRecordKeys.end());
  all.insert(all.end(), keys.begin(), keys.end());
  std::vector<std::optional<std::string>> values = co_await _dao.getMany(all);
  StoredSettings stored;
  // With keys {"timer_phase"}, all has 26 names: values 0 to 24 fill the record and values[25]
  // becomes strings[0].
  for (size_t i = 0; i < kRecordKeys.size(); ++i) stored.emplace(std::move(all[i]), std::move(values[i]));
  std::vector<std::optional<std::string>> strings(std::make_move_iterator(values.begin() + kRecordKeys.size()),
                                                  std::make_move_iterator(values.end()));
  co_return RecordAndStrings{AppSettings::fromMap(stored), std::move(strings)};
}

Task<void> SettingsRepository::save(AppSettings settings) {
  const auto alive = keepAlive();
  // One transaction: a failure or a crash half-way leaves the record as it was, never a mix.
  co_await setStrings(settings.toMap());
}

}  // namespace kelvara
