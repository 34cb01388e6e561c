/*
 * Checks SettingsRepository on a fixture store. Whole AppSettings records go through save and load
 * as the key-value pairs of toMap and fromMap, single keys through getString and setString, and
 * batches through setStrings. keysInWriteOrder reads keys by rowid to show the order in which rows
 * were written. The failure cases check that a refused write leaves every stored value as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/data/local/database_error.h"
#include "app/data/repositories/settings_keys.h"
#include "app/data/repositories/settings_repository.h"
#include "tests/support/settings_samples.h"
#include "tests/support/store_fixture.h"

namespace kelvara {
namespace {

using testing::StoreTest;

class SettingsRepositoryTest : public StoreTest {
 public:
  // Rowid order follows insertion, so the list shows whether save wrote the keys in toMap order
  // and whether a second save kept that order.
  std::vector<std::string> keysInWriteOrder() {
    return await(db().run([](Connection& c) {
      std::vector<std::string> keys;
      Statement statement = c.prepare("SELECT key FROM settings ORDER BY rowid");
      while (statement.step()) keys.push_back(statement.text(0));
      return keys;
    }));
  }

  SettingsRepository repo{db()};
};

TEST_F(SettingsRepositoryTest, LoadOfAnEmptyTableGivesTheDefaults) {
  // An empty table loads as fromMap of an empty map, which is the record of defaults.
  EXPECT_EQ(await(repo.load()), AppSettings::fromMap({}));
}

TEST_F(SettingsRepositoryTest, SaveWritesEveryKeyOfTheRecordInItsOrderAndLoadReadsThemBack) {
  const AppSettings settings = testing::everyFieldChanged();
  await(repo.save(settings));
  std::vector<std::string> expectedKeys;
  // Each key of toMap must be stored with exactly its map text, in map order.
  for (const auto& [key, value] : settings.toMap()) {
    expectedKeys.push_back(key);
    EXPECT_EQ(await(repo.getString(key)), value) << key;
  }
  EXPECT_EQ(keysInWriteOrder(), expectedKeys);
  EXPECT_EQ(await(repo.load()), settings);

  // Saving again replaces the values in place.
  await(repo.save(AppSettings{}));
  // Saving the defaults overwrites each value but keeps the key order, and the loaded record then
  // shows default values such as a workDuration of 25.
  EXPECT_EQ(keysInWriteOrder(), expectedKeys);
  EXPECT_TRUE(await(repo.load()).forceFocusOnPhaseEnd);
  EXPECT_EQ(await(repo.load()).workDuration, 25);
}

TEST_F(SettingsRepositoryTest, LoadConvertsTheOlderAlertKeyThatSaveNeverWrites) {
  // The older key is written by hand because save never writes it. Load maps its value "both" to a
  // notify mode of "system", and a later save writes only the newer key.
  await(repo.setString("pomodoroCompleteMode", "both"));
  AppSettings loaded = await(repo.load());
  EXPECT_EQ(loaded.pomodoroNotifyMode, "system");

  await(repo.save(loaded));
  EXPECT_EQ(await(repo.getString("pomodoroCompleteMode")), "both");  // left as it was
  EXPECT_EQ(await(repo.getString("pomodoroNotifyMode")), "system");
}

TEST_F(SettingsRepositoryTest, LoadIgnoresOtherKeysAndKeepsDefaultsForMalformedValues) {
  // The timer-phase key is not part of the record and does not disturb loading. "fifty" does not
  // parse, so workDuration keeps its default of 25, while "7" parses for breakDuration.
  await(repo.setString(std::string(settings_keys::kTimerPhase), "work"));
  await(repo.setString("workDuration", "fifty"));
  await(repo.setString("breakDuration", "7"));
  const AppSettings loaded = await(repo.load());
  EXPECT_EQ(loaded.workDuration, 25);
  EXPECT_EQ(loaded.breakDuration, 7);
}

TEST_F(SettingsRepositoryTest, SingleKeysReadNoneUntilWrittenAndKeepTheEmptyText) {
  EXPECT_EQ(await(repo.getString("_sync_cursor_tasks")), std::nullopt);
  // An empty string is stored and read back as empty text, distinct from the nullopt of a missing
  // key.
  await(repo.setString("_sync_cursor_tasks", ""));
  EXPECT_EQ(await(repo.getString("_sync_cursor_tasks")), "");
  await(repo.setString("_sync_cursor_tasks", "2025-03-05T10:00:00Z"));
  EXPECT_EQ(await(repo.getString("_sync_cursor_tasks")), "2025-03-05T10:00:00Z");
}

TEST_F(SettingsRepositoryTest, SetStringsWritesAllEntriesOrNone) {
  SettingsEntries state;
  for (auto key : settings_keys::kTimerKeys) state.emplace_back(std::string(key), "1");
  await(repo.setStrings(state));
  for (auto key : settings_keys::kTimerKeys) EXPECT_EQ(await(repo.getString(std::string(key))), "1") << key;

  SettingsEntries broken = state;
  for (auto& [key, value] : broken) value = "2";
  // Because the fifth entry is refused, setStrings fails as a whole: every timer key still reads
  // "1" and none reads "2".
  broken[4].second = "\xff";  // refused: not UTF-8
  EXPECT_THROW(await(repo.setStrings(broken)), IntegrityError);
  for (auto key : settings_keys::kTimerKeys) EXPECT_EQ(await(repo.getString(std::string(key))), "1") << key;

  // An empty batch completes without throwing.
  await(repo.setStrings({}));
}

// A save that fails half-way (a refused value, a statement the store refuses) leaves the
// stored record exactly as it was, never a mix of the old and the new.
TEST_F(SettingsRepositoryTest, AFailedSaveLeavesTheStoredRecordAsItWas) {
  struct Case {
    const char* name;
    std::function<void(AppSettings&)> spoil;
    const char* refusingTrigger;
  };
  const std::vector<Case> cases{
      {"a value that is not UTF-8 (the eighth key)", [](AppSettings& s) { s.locale = "\xff"; }, nullptr},
      {"a statement the store refuses (the twentieth key)", [](AppSettings&) {},
       "CREATE TRIGGER refuse_sound BEFORE INSERT ON settings WHEN NEW.key = 'breakBellSound' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the table lets each case start from the same saved record, with workDuration 40.
    await(db().execute("DELETE FROM settings"));
    AppSettings before;
    before.workDuration = 40;
    await(repo.save(before));
    // With its row deleted, save must insert breakBellSound, so the BEFORE INSERT trigger fires on
    // that key while the other rows stay.
    if (c.refusingTrigger) await(db().execute("DELETE FROM settings WHERE key = 'breakBellSound'"));
    if (c.refusingTrigger) await(db().execute(c.refusingTrigger));
    // Read after the arrangement, so this snapshot is what the failed save must leave behind.
    const AppSettings stored = await(repo.load());

    AppSettings next = testing::everyFieldChanged();
    c.spoil(next);
    // Both failures surface as DatabaseError. Afterwards, load matches the snapshot and
    // workDuration still reads "40".
    EXPECT_THROW(await(repo.save(next)), DatabaseError);
    EXPECT_EQ(await(repo.load()), stored);
    EXPECT_EQ(await(repo.getString("workDuration")), "40");
    if (c.refusingTrigger) await(db().execute("DROP TRIGGER refuse_sound"));
  }
}

TEST_F(SettingsRepositoryTest, StoreFailuresReachTheCaller) {
  // After close, load, save and getString all throw DatabaseClosedError.
  db().close();
  EXPECT_THROW(await(repo.load()), DatabaseClosedError);
  EXPECT_THROW(await(repo.save(AppSettings{})), DatabaseClosedError);
  EXPECT_THROW(await(repo.getString("locale")), DatabaseClosedError);
}

}  // namespace
}  // namespace kelvara
