#include "app/features/home_widget/home_widget_background.h"

#include <glib.h>

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "app/core/platform_hooks.h"
#include "app/data/local/database_provider.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/task_providers.h"
#include "app/base/time_providers.h"
#include "app/data/models/decimal_integer.h"
#include "app/data/repositories/settings_keys.h"
#include "app/features/home_widget/home_widget_feed.h"
#include "app/features/timer/timer_background.h"
#include "app/features/timer/timer_keys.h"
#include "app/features/timer/timer_restore_plan.h"
#include "app/features/timer/timer_rules.h"

namespace kelvara {
namespace {

enum class WidgetAction { toggleTimer, cancelTimer, toggleTask, refreshWidget };

struct WidgetRequest {
  WidgetAction action;
  std::string taskId;  // toggleTask only
};

// Only the host picks the action, and for "toggle_task" the path carries the id. A link that fails
// to parse, or has an unknown host, yields none, so the callback returns before opening any
// database.
std::optional<WidgetRequest> widgetRequestOf(const std::string& link) {
  // The path stays percent-encoded, as the widget wrote it.
  GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_ENCODED_PATH, nullptr);
  if (!uri) return std::nullopt;
  const char* hostText = g_uri_get_host(uri);
  const std::string host = hostText ? hostText : "";
  std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);

  if (host == "toggle_timer") return WidgetRequest{WidgetAction::toggleTimer, {}};
  if (host == "cancel_timer") return WidgetRequest{WidgetAction::cancelTimer, {}};
  if (host == "refresh_widget") return WidgetRequest{WidgetAction::refreshWidget, {}};
  if (host == "toggle_task") {
    // Drops the first slash, which in a path like "/abc" is the leading one, giving the id "abc";
    // a path with no slash is taken whole.
    if (const auto slash = path.find('/'); slash != std::string::npos) path.erase(slash, 1);
    return WidgetRequest{WidgetAction::toggleTask, std::move(path)};
  }
  return std::nullopt;
}

// Completes an open todo or reopens a completed one; a top-level todo with open sub-todos
// stays open. Unknown and deleted todos are left alone.
Task<void> toggleTaskComplete(std::shared_ptr<TaskRepository> tasks, std::string id) {
  const std::optional<TaskRow> todo = co_await tasks->getById(id);
  if (!todo || todo->deletedAt) co_return;
  if (todo->isCompleted) {
    co_await tasks->uncomplete(id);
    co_return;
  }
  if (!todo->parentId && !(co_await tasks->activeChildrenOf(id)).empty()) co_return;
  co_await tasks->complete(id);
}

// The seconds left as the stored keys have them: to the stored end while running (none or
// past: 0), the stored seconds while paused (unreadable: the whole phase), else the whole phase.
Task<int64_t> currentRemainingSeconds(std::shared_ptr<SettingsRepository> settings, TimerPhase phase,
                                      AppSettings record, TimerStatus status, Instant now) {
  // The key is chosen before the switch, so the idle case picks the remaining-seconds key but
  // never reads it.
  const std::string key(status == TimerStatus::running ? settings_keys::kTimerEndAt
                                                       : settings_keys::kTimerRemainingSeconds);
  switch (status) {
    case TimerStatus::running: {
      const auto text = co_await settings->getString(key);
      const auto end = text ? parseTimerEndAt(*text) : std::nullopt;
      if (!end) co_return 0;
      // Counts whole seconds, truncated toward zero: an end 90.7 s away gives 90. An end already
      // passed gives a negative count, which is clamped to 0 below.
      const int64_t left = std::chrono::duration_cast<std::chrono::seconds>(*end - now).count();
      co_return left < 0 ? 0 : left;
    }
    case TimerStatus::paused: {
      const auto text = co_await settings->getString(key);
      const auto stored = text ? parseDecimalInteger(*text) : std::nullopt;
      co_return stored ? *stored : phaseDurationSeconds(phase, record);
    }
    case TimerStatus::idle:
      break;
  }
  co_return phaseDurationSeconds(phase, record);
}

// Every repository and the clock come from the routine's own container, so all reads and writes go
// through the connection opened for this call.
Task<void> runWidgetRequest(WidgetRequest request, std::shared_ptr<ProviderContainer> container,
                            HomeWidgetBridge bridge) {
  std::shared_ptr<SettingsRepository> settings = container->read(settingsRepoProvider);
  std::shared_ptr<PomodoroRepository> sessions = container->read(pomodoroRepoProvider);
  std::shared_ptr<TaskRepository> tasks = container->read(taskRepoProvider);
  std::shared_ptr<const Clock> clock = container->read(clockProvider);

  switch (request.action) {
    case WidgetAction::cancelTimer:
      co_await cancelTimerInBackground(sessions, settings);
      break;
    case WidgetAction::toggleTimer:
      co_await toggleTimerInBackground(sessions, settings, clock);
      break;
    case WidgetAction::toggleTask:
      // A toggle_task link with an empty path ends here and skips the widget refresh that the
      // other actions get.
      if (request.taskId.empty()) co_return;
      co_await toggleTaskComplete(tasks, request.taskId);
      break;
    case WidgetAction::refreshWidget:
      break;
  }

  // The timer keys are read after the action, so the widget shows the state the action just left.
  const AppSettings record = co_await settings->load();
  const TimerPhase phase = storedTimerPhase(co_await settings->getString(std::string(settings_keys::kTimerPhase)));
  const auto statusText = co_await settings->getString(std::string(settings_keys::kTimerStatus));
  // A missing status key counts as "idle", and a name that timerStatusNamed does not know also
  // falls back to idle.
  const TimerStatus status = timerStatusNamed(statusText.value_or("idle")).value_or(TimerStatus::idle);
  const int64_t remaining = co_await currentRemainingSeconds(settings, phase, record, status, clock->now());

  TimerState state;
  state.phase = phase;
  state.status = status;
  state.totalSeconds = 1500;
  state.remainingSeconds = remaining;

  // An empty cached user id is treated like none, so getAllActive gets no owner rather than an
  // empty one.
  const auto cachedOwner = co_await settings->getString(std::string(settings_keys::kAuthCachedUserId));
  std::optional<std::string> owner;
  if (cachedOwner && !cachedOwner->empty()) owner = *cachedOwner;
  std::vector<TaskRow> todos = co_await tasks->getAllActive(owner);
  co_await pushHomeWidgetData(bridge, todos, todos, state, clock);
  // The timer service is stopped only after the widget has been written, and only when the stored
  // status is idle.
  if (status == TimerStatus::idle) co_await timerServiceChannel.stopService();
}

}  // namespace

Task<void> homeWidgetBackgroundCallback(std::optional<std::string> link, HomeWidgetBackgroundSetup setup) {
  const std::optional<WidgetRequest> request = link ? widgetRequestOf(*link) : std::nullopt;
  if (!request) co_return;

  // The database provider comes first and the setup's overrides follow it in the same vector. An
  // empty databasePath falls back to defaultDatabasePath.
  std::vector<Override> overrides{
      dbProviderAt(setup.databasePath.empty() ? defaultDatabasePath() : setup.databasePath)};
  overrides.insert(overrides.end(), setup.overrides.begin(), setup.overrides.end());
  auto container = std::make_shared<ProviderContainer>(std::move(overrides));

  // The exception is held rather than left to propagate, so dispose runs on the failing path too
  // before the same exception is raised again.
  std::exception_ptr failure;
  try {
    co_await runWidgetRequest(*request, container, setup.bridge);
  } catch (...) {
    failure = std::current_exception();
  }
  // Closes the routine's own database connection.
  container->dispose();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kelvara
