/*
 * Tests the settings provider and the providers derived from it (deadline notify mode, locale,
 * strings), as a ProviderContainer over a test database sees them. The fixture writes a record
 * with its own AppDatabase and SettingsRepository, closed before the container opens the same
 * path, so the record is on disk before the provider's first build. It reads the file back the
 * same way, so tests can compare what the provider publishes with what was saved. Patches go
 * through the container's notifier, and tests check when they publish, when they complete and what
 * they build on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/run_loop.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/settings_providers.h"
#include "app/l10n/active_locale.h"
#include "app/data/repositories/locale_providers.h"
#include "tests/support/repos_container_fixture.h"

namespace kelvara {
namespace {

class SettingsProvidersTest : public testing::ContainerTest {
 public:
  // The language the device would give, and the other one.
  const std::string device = activeLocaleCode(std::nullopt);
  // Whichever of "zh" and "en" the device does not give, so a loaded record always changes the
  // locale and the change can be seen.
  const std::string other = device == "zh" ? "en" : "zh";

  // What an earlier run left in the file.
  AppSettings stored() const {
    // The locale and notify mode differ from what the derived providers show while loading
    // ("system" and the device locale), so a loaded record can be told from the defaults.
    AppSettings s;
    s.locale = other;
    s.workDuration = 40;
    s.deadlineNotifyMode = "foreground";
    s.forceFocusOnPhaseEnd = false;
    return s;
  }
  void storeEarlierRun() {
    // Closed before returning, so the container's own database finds the record already in the
    // file.
    AppDatabase db(dbPath());
    await(SettingsRepository(db).save(stored()));
    db.close();
  }
  // The record as the file holds it now, read with a database of its own.
  AppSettings onDisk() {
    AppDatabase db(dbPath());
    AppSettings s = await(SettingsRepository(db).load());
    db.close();
    return s;
  }

  Task<void> patch(SettingsNotifier::Change change) {
    // Returns the notifier's task without awaiting it, so a test can await it or detach it.
    return container().notifier(settingsProvider).patch(std::move(change));
  }
};

// Takes the record by value, so stored() itself stays unchanged.
AppSettings withWork(AppSettings s, int64_t minutes) {
  s.workDuration = minutes;
  return s;
}

TEST_F(SettingsProvidersTest, TheFirstBuildLoadsTheStoredRecord) {
  storeEarlierRun();
  // Read before any loop turn, the provider is still loading; awaiting its future runs the load to
  // the end.
  EXPECT_TRUE(container().read(settingsProvider).isLoading());
  EXPECT_EQ(await(container().future(settingsProvider)), stored());
  EXPECT_EQ(container().read(settingsProvider).value(), stored());
}

TEST_F(SettingsProvidersTest, WhileLoadingTheDerivedValuesAreTheDefaults) {
  storeEarlierRun();
  ProviderContainer& c = container();
  // Nothing is loaded yet, so each derived provider falls back: "system", then the device's locale
  // and strings.
  EXPECT_EQ(c.read(deadlineNotifyModeProvider), "system");
  EXPECT_EQ(c.read(localeProvider), device);
  EXPECT_EQ(c.read(stringsProvider)->localeName(), device);

  std::vector<std::string> languages;
  // The listener fires on changes only, not on subscribing, so `languages` gets one entry per
  // locale switch.
  Subscription watching = c.listen(stringsProvider, [&](const std::shared_ptr<const AppLocalizations>& strings) {
    languages.push_back(strings->localeName());
  });
  await(c.future(settingsProvider));
  EXPECT_EQ(c.read(deadlineNotifyModeProvider), "foreground");
  EXPECT_EQ(c.read(localeProvider), other);
  EXPECT_EQ(languages, std::vector<std::string>{other});

  // Switching back to the device locale shows that the derived providers and the strings listener
  // follow a patch as well as the load.
  await(patch([&](const AppSettings& s) { return s.copyWith({.locale = device, .deadlineNotifyMode = "system"}); }));
  EXPECT_EQ(c.read(localeProvider), device);
  EXPECT_EQ(c.read(deadlineNotifyModeProvider), "system");
  EXPECT_EQ(languages, (std::vector<std::string>{other, device}));
}

TEST_F(SettingsProvidersTest, APatchBeforeTheFirstLoadWaitsForItAndKeepsTheStoredValues) {
  storeEarlierRun();
  ProviderContainer& c = container();
  ASSERT_TRUE(c.read(settingsProvider).isLoading());
  bool firstDone = false, secondDone = false;
  // Named: a coroutine lambda's captures live in the lambda object.
  auto first = [&]() -> Task<void> {
    co_await patch([](const AppSettings& s) { return withWork(s, 50); });
    firstDone = true;
  };
  auto second = [&]() -> Task<void> {
    co_await patch([](const AppSettings& s) { return s.copyWith({.breakDuration = 9}); });
    secondDone = true;
  };
  // Both coroutines start at once and run until their patch suspends on the unfinished load.
  detach(first());
  detach(second());
  // Nothing is published over the loading state: the patches wait.
  EXPECT_TRUE(c.read(settingsProvider).isLoading());
  EXPECT_FALSE(c.read(settingsProvider).hasValue());

  while (!firstDone || !secondDone) g_main_context_iteration(nullptr, TRUE);
  // Both patches land on the stored record, in order, and not on the loading defaults.
  AppSettings expected = withWork(stored(), 50);
  expected.breakDuration = 9;
  EXPECT_EQ(c.read(settingsProvider).value(), expected);
  EXPECT_EQ(onDisk(), expected);
  // The stored locale survives, which shows the patches read the loaded record.
  EXPECT_EQ(c.read(localeProvider), other);
}

TEST_F(SettingsProvidersTest, APatchPublishesAtOnceAndCompletesWhenSaved) {
  storeEarlierRun();
  ProviderContainer& c = container();
  // The load is finished first, so the patch has a value to change.
  await(c.future(settingsProvider));
  bool done = false;
  auto patching = [&]() -> Task<void> {
    co_await patch([](const AppSettings& s) { return withWork(s, 55); });
    done = true;
  };
  detach(patching());
  // The patched value is visible before any loop turn, while the save, and so the patch's task, is
  // still pending.
  EXPECT_EQ(c.read(settingsProvider).value()->workDuration, 55);
  EXPECT_FALSE(done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(onDisk(), withWork(stored(), 55));
}

TEST_F(SettingsProvidersTest, AFailedSaveRaisesAndThePublishedRecordStays) {
  ProviderContainer& c = container();
  await(c.future(settingsProvider));
  // No stored record here; the refused save surfaces as IntegrityError from the awaited patch.
  EXPECT_THROW(await(patch([](const AppSettings& s) { return s.copyWith({.locale = std::string("\xff")}); })),
               IntegrityError);
  // The value was published before the save and stays published after it fails.
  EXPECT_EQ(c.read(settingsProvider).value()->locale, "\xff");
  // An unusable stored language speaks the device's.
  EXPECT_EQ(c.read(stringsProvider)->localeName(), device);
}

TEST_F(SettingsProvidersTest, AFailedLoadIsTheErrorStateAndPatchesSaveNothing) {
  // The database lies in a folder that does not exist, so opening it and loading fail with
  // DatabaseError.
  ProviderContainer& c = containerOver(dir.file("missing-folder/kelvara_db.sqlite"));
  EXPECT_THROW(await(c.future(settingsProvider)), DatabaseError);
  EXPECT_TRUE(c.read(settingsProvider).hasError());
  EXPECT_FALSE(c.read(settingsProvider).hasValue());

  bool changed = false;
  // On the error state the patch rethrows the load error without calling the change function, so
  // `changed` stays false and nothing is saved.
  EXPECT_THROW(await(c.notifier(settingsProvider).patch([&](const AppSettings& s) {
    changed = true;
    return s;
  })),
               DatabaseError);
  EXPECT_FALSE(changed);
  // The notify mode rethrows the load error, while locale and strings still fall back to the
  // device.
  EXPECT_THROW(c.read(deadlineNotifyModeProvider), DatabaseError);
  EXPECT_EQ(c.read(localeProvider), device);
  EXPECT_EQ(c.read(stringsProvider)->localeName(), device);
}

TEST_F(SettingsProvidersTest, APatchDuringAReloadBuildsOnTheKeptRecordAndSupersedesTheReload) {
  storeEarlierRun();
  ProviderContainer& c = container();
  await(c.future(settingsProvider));
  c.invalidate(settingsProvider);  // loads again, keeping the record meanwhile
  ASSERT_TRUE(c.read(settingsProvider).isLoading());
  // The patch applies to the record kept during the reload instead of waiting for the reload's
  // result.
  await(patch([](const AppSettings& s) { return withWork(s, 30); }));
  EXPECT_EQ(c.read(settingsProvider).value(), withWork(stored(), 30));
  // The reload that was running ends without replacing the patched record.
  const auto db = c.read(dbProvider);
  // Each await pushes an empty job through the database, giving the reload that is still running
  // room to finish before the checks.
  for (int i = 0; i < 30; ++i) await(db->run([](Connection&) {}));
  drainMainLoop();
  EXPECT_EQ(c.read(settingsProvider).value(), withWork(stored(), 30));
  EXPECT_EQ(onDisk(), withWork(stored(), 30));
}

}  // namespace
}  // namespace kelvara
