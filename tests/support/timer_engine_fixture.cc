/*
 * Builds a provider container for timer tests lazily, on first use. Its database file sits in the
 * fixture's directory, and the fixture's FakeTime serves as both clock and scheduler. The account,
 * tray, activity, bell, notifier and reminder providers are overridden with the fixture's objects,
 * followed by any extraOverrides. restart() settles and disposes the container, so the next access
 * builds a fresh one over the same file with the same service objects. settle() alternates
 * main-loop drains with empty database round trips, and the other helpers reach repositories and
 * the database through the current container.
 */
#include "tests/support/timer_engine_fixture.h"

#include "app/base/time_providers.h"
#include "app/data/local/database_provider.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/settings_providers.h"
#include "app/data/repositories/task_providers.h"
#include "app/data/sync/auth_providers.h"
#include "app/features/timer/timer_providers.h"

namespace kelvara::testing {

TimerEngineTest::TimerEngineTest() : time(localInstant(2025, 3, 14, 10, 0, 0)) {}

TimerEngineTest::~TimerEngineTest() {
  // Disposal comes before the drain so that work it queues runs while the recording services and
  // the directory still exist.
  if (_container) _container->dispose();
  drainMainLoop();
}

ProviderContainer& TimerEngineTest::container() {
  if (!_container) {
    // Non-owning: the fixture outlives every container.
    std::shared_ptr<Clock> clock(std::shared_ptr<void>(), &time);
    std::shared_ptr<Scheduler> scheduler(std::shared_ptr<void>(), &time);
    std::vector<Override> overrides{dbProviderAt(dir.file("kelvara_db.sqlite")),
                                    clockProvider.overrideWithValue(clock),
                                    schedulerProvider.overrideWithValue(scheduler),
                                    authServiceProvider.overrideWithValue(account),
                                    trayIconServiceProvider.overrideWithValue(tray),
                                    appActivityProvider.overrideWithValue(activity),
                                    bellPlayerProvider.overrideWithValue(bell),
                                    desktopNotifierProvider.overrideWithValue(notifier),
                                    reminderSchedulerProvider.overrideWithValue(reminders)};
    // extraOverrides is read at each build, so entries added before a restart apply to the next
    // container.
    overrides.insert(overrides.end(), extraOverrides.begin(), extraOverrides.end());
    _container = std::make_unique<ProviderContainer>(std::move(overrides));
  }
  return *_container;
}

void TimerEngineTest::restart() {
  if (_container) {
    // Settling first lets in-flight saving finish against the old container, so the new one reads
    // what the old one wrote.
    settle();
    _container->dispose();
    // Clearing the pointer is what makes the next container() call build a new container.
    _container.reset();
    drainMainLoop();
  }
}

TimerEngine& TimerEngineTest::engine() {
  TimerEngine& engine = container().notifier(timerProvider);
  return engine;
}

const TimerState& TimerEngineTest::timer() { return container().read(timerProvider); }

void TimerEngineTest::settle() {
  // settle() goes through container(), so calling it builds a container if none exists yet.
  std::shared_ptr<AppDatabase> db = container().read(dbProvider);
  // Each round lets one awaited statement of every chain in flight come back.
  for (int round = 0; round < 40; ++round) {
    drainMainLoop();
    runUntilComplete(db->run([](Connection&) {}));
  }
  drainMainLoop();
}

void TimerEngineTest::changeSettings(std::function<AppSettings(AppSettings)> change) {
  // patch passes a const reference, and the lambda copies it into change's by-value parameter so
  // that change can edit the copy. The settle afterwards lets reloads caused by the save finish.
  await(container().notifier(settingsProvider).patch([change](const AppSettings& s) { return change(s); }));
  settle();
}

void TimerEngineTest::ringAndNotifyInEnglish() {
  changeSettings([](AppSettings s) {
    s.locale = "en";
    s.pomodoroNotifyMode = "system";
    s.bellSoundEnabled = true;
    return s;
  });
}

PomodoroRepository& TimerEngineTest::sessions() { return *container().read(pomodoroRepoProvider); }

TaskRepository& TimerEngineTest::tasks() { return *container().read(taskRepoProvider); }

SettingsRepository& TimerEngineTest::settingsRepo() { return *container().read(settingsRepoProvider); }

std::optional<PomodoroSession> TimerEngineTest::session(const std::string& id) {
  return await(sessions().getById(id));
}

int64_t TimerEngineTest::sessionCount() {
  std::shared_ptr<AppDatabase> db = container().read(dbProvider);
  // -1 marks the case where no integer came back.
  return await(db->run([](Connection& c) { return selectInteger(c, "SELECT COUNT(*) FROM pomodoro_sessions", {}); }))
      .value_or(-1);
}

std::optional<std::string> TimerEngineTest::key(std::string_view name) {
  return await(settingsRepo().getString(std::string(name)));
}

void TimerEngineTest::writeKeys(SettingsEntries entries) { await(settingsRepo().setStrings(std::move(entries))); }

void TimerEngineTest::forgetTimer(bool sessions) {
  std::shared_ptr<AppDatabase> db = container().read(dbProvider);
  // In LIKE, "_" is a wildcard, so it is escaped, with ESCAPE naming the backslash as the escape
  // character. The pattern therefore matches keys that start with "timer_" but not keys such as
  // "timerX".
  await(db->execute("DELETE FROM settings WHERE key LIKE 'timer\\_%' ESCAPE '\\'"));
  if (sessions) await(db->execute("DELETE FROM pomodoro_sessions"));
}

std::string TimerEngineTest::completedWorkAt(Instant start, int64_t minutes) {
  const Instant now = time.now();
  // The clock is moved so that the repository stamps the session's times. With start at 09:00 and
  // 25 minutes, the session starts at 09:00 and is completed at 09:25.
  time.setNow(start);
  const std::string id = await(sessions().startSession(minutes, std::nullopt, "work"));
  time.setNow(start + std::chrono::minutes(minutes));
  await(sessions().completeSession(id));
  // The clock goes back to where the test had it, so this helper leaves the current time
  // unchanged.
  time.setNow(now);
  settle();
  return id;
}

}  // namespace kelvara::testing
