#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/providers/provider_container.h"
#include "app/base/run_loop.h"
#include "app/data/models/app_settings.h"
#include "app/data/repositories/pomodoro_repository.h"
#include "app/data/repositories/settings_repository.h"
#include "app/features/timer/timer_engine.h"
#include "tests/support/fake_time.h"
#include "tests/support/provider_fake_auth.h"
#include "tests/support/temp_dir.h"
#include "tests/support/timer_recording_services.h"
#include "tests/support/timer_recording_tray.h"
#include "tests/support/todo_repository_fixture.h"

namespace kelvara::testing {

// A provider container over a temporary database file with the fake clock and scheduler, a
// configured account (signed out), and recording tray, activity hook, bell, notifier and
// reminder timers.
// restart() disposes the container and makes a new one over the same file, as a restart of
// the program would.
class TimerEngineTest : public ::testing::Test {
 public:
  TimerEngineTest();
  ~TimerEngineTest() override;

  ProviderContainer& container();
  // Ends this run and starts a new container over the same file (services stay the same).
  void restart();
  // Overrides added to every container made from now on.
  std::vector<Override> extraOverrides;

  TimerEngine& engine();
  const TimerState& timer();

  template <typename T>
  T await(Task<T> task) {
    return runUntilComplete(std::move(task));
  }
  // Lets the detached work in flight (completions, restores, persisting, change notices)
  // finish: rounds of the main loop and the database worker, the fake clock standing still.
  void settle();

  // Applies a change to the settings and waits until they are saved.
  void changeSettings(std::function<AppSettings(AppSettings)> change);
  // English texts, and every period end rings and posts a desktop notification.
  void ringAndNotifyInEnglish();

  PomodoroRepository& sessions();
  TaskRepository& tasks();
  SettingsRepository& settingsRepo();
  std::optional<PomodoroSession> session(const std::string& id);
  int64_t sessionCount();
  std::optional<std::string> key(std::string_view name);
  void writeKeys(SettingsEntries entries);
  // Removes the stored timer keys (and with `sessions`, every session row), so that the next
  // case of a table starts from a store the timer never wrote.
  void forgetTimer(bool sessions = false);
  // Stores one completed work session of `minutes` that started at `start`.
  std::string completedWorkAt(Instant start, int64_t minutes = 25);

  TempDir dir;
  FakeTime time;
  std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();
  // The account facade the containers get: `auth` unless a test puts another one here.
  std::shared_ptr<AuthService> account = auth;
  std::shared_ptr<RecordingTrayIconService> tray = std::make_shared<RecordingTrayIconService>();
  std::shared_ptr<RecordingAppActivity> activity = std::make_shared<RecordingAppActivity>();
  std::shared_ptr<RecordingBellPlayer> bell = std::make_shared<RecordingBellPlayer>();
  std::shared_ptr<RecordingDesktopNotifier> notifier = std::make_shared<RecordingDesktopNotifier>();
  std::shared_ptr<RecordingReminderScheduler> reminders = std::make_shared<RecordingReminderScheduler>();

 private:
  std::unique_ptr<ProviderContainer> _container;
};

}  // namespace kelvara::testing
