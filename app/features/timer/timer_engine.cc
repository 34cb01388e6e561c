/*
 * Runs the live timer as a provider-built engine. build takes its services once, listens for
 * settings and posts a high-priority restore, which reads the stored timer keys and then opens the
 * ready gate. Every public action waits on that gate, returns early when the engine is disposed or
 * a period is completing, publishes a new state and writes all the timer keys. A one-second ticker
 * measures the time left against `_endInstant` and, at zero, runs `_onComplete`: bell, tray flash
 * and notification run detached, the session row is completed, and `_finishPeriod` chooses the
 * next phase. `_publish` is the only place where the state changes, and it keeps the tray and the
 * activity reporter in step.
 */
#include "app/features/timer/timer_engine.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>
#include <variant>

#include "app/base/log.h"
#include "app/base/time_providers.h"
#include "app/core/timer_activity_reporter.h"
#include "app/core/tray_icon_service.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/settings_providers.h"
#include "app/features/timer/period_end_alert.h"
#include "app/features/timer/timer_cycle.h"
#include "app/features/timer/timer_keys.h"
#include "app/features/timer/timer_providers.h"
#include "app/features/timer/timer_rules.h"
#include "app/features/timer/timer_tray.h"
#include "app/data/repositories/settings_keys.h"
#include "app/l10n/app_localizations.h"

namespace kelvara {
namespace {

// Every phase other than work, including a long break, is stored as a "break" session.
std::string sessionTypeOf(TimerPhase phase) { return phase == TimerPhase::work ? "work" : "break"; }

// Coroutine parameters are moved into the coroutine frame, so the player and the sound id stay
// alive while the detached task runs.
Task<void> ringBell(std::shared_ptr<BellPlayer> bell, std::string soundId) {
  co_await bell->playBell(std::move(soundId));
}

// Takes the notifier and the alert by value for the same reason, so the detached task owns them.
Task<void> postAlert(std::shared_ptr<DesktopNotifier> notifier, PeriodEndAlert alert) {
  co_await notifier->notify(std::move(alert.title), std::move(alert.body));
}

}  // namespace

// What the engine reaches on every tick and state: read once, at its build.
struct TimerEngine::Services {
  std::shared_ptr<Clock> clock;
  std::shared_ptr<Scheduler> scheduler;
  std::shared_ptr<TrayIconService> tray;
  std::shared_ptr<TimerActivityReporter> activity;
};

TimerState TimerEngine::build(Ref& ref) {
  // A fresh flag for each build; the dispose callback resets it.
  _alive = std::make_shared<bool>(true);
  _services = std::make_shared<Services>(Services{ref.read(clockProvider), ref.read(schedulerProvider),
                                                  ref.read(trayIconServiceProvider), ref.read(appActivityProvider)});

  // The dispose callback holds its own copy of the services, so the activity reporter is still
  // reachable there. Opening the gate lets actions that are still waiting wake up and return on
  // their disposed check.
  ref.onDispose([this, services = _services] {
    _stopTicker();
    _alive.reset();
    _ready.open();  // actions still waiting find the engine gone
    detach(services->activity->setTimerRunning(false), "timer activity");
  });

  // Values that are still loading or have failed are skipped. A throwing change is logged and
  // swallowed, so the listener stays in place for later values.
  ref.listen(settingsProvider, [this](const AsyncValue<AppSettings>* previous, const AsyncValue<AppSettings>& next) {
    if (!next.value()) return;
    try {
      _onSettings(previous ? previous->value() : std::nullopt, *next.value());
    } catch (...) {
      debugLog("Timer: settings change not applied: " + describeCurrentException());
    }
  });

  // Restored right after this build, ahead of other queued work; never inside it.
  std::weak_ptr<TimerEngine> weak = weak_from_this();
  // A weak pointer keeps the posted task from holding the engine alive. When the engine is already
  // disposed, the gate is still opened so that no waiter hangs.
  _services->scheduler->post(
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (self->_disposed()) {
          self->_ready.open();
        } else {
          detach(self->_restore(), "Timer restore");
        }
      },
      PostPriority::high);

  // Built from the current settings, or the defaults while they load; the restore may replace this
  // state right after.
  return initialTimerState(_settings());
}

// Any throw from the read, or a missing value, falls back to the record's defaults, so callers
// never see an exception from here.
AppSettings TimerEngine::_settings() const {
  try {
    const auto& settings = ref().read(settingsProvider);
    if (settings.value()) return *settings.value();
  } catch (...) {
    // Not loaded, failed or gone: the record's defaults.
  }
  return AppSettings{};
}

int64_t TimerEngine::_durationFor(TimerPhase phase) const { return phaseDurationSeconds(phase, _settings()); }

// A running or paused period keeps its length; only an idle timer is re-timed to the new
// durations.
void TimerEngine::_onSettings(const std::optional<AppSettings>& previous, const AppSettings& next) {
  const TimerState& current = state();
  if (current.status != TimerStatus::idle) return;
  // Changes to anything other than the three durations are ignored. With no previous value, which
  // is the first loaded record, the timer is always re-timed.
  if (previous && previous->workDuration == next.workDuration && previous->breakDuration == next.breakDuration &&
      previous->longBreakDuration == next.longBreakDuration) {
    return;
  }
  // For example, an idle work phase whose work length changes gets total and remaining both set to
  // the new work length in seconds.
  const int64_t seconds = phaseDurationSeconds(current.phase, next);
  const TimerState retimed = current.copyWith({.totalSeconds = seconds, .remainingSeconds = seconds});
  if (retimed == current) return;
  _publish(retimed);
  // Stored like every other change, so that a restart shows the same length. Not before the
  // restore has read the keys: the built state would overwrite the stored timer.
  if (_ready.isOpen()) detach(_persist(retimed), "Timer re-timing");
}

// Publishing does nothing after dispose or when the state is unchanged. The tray is refreshed on
// every change, but the activity reporter is told only when the running flag flips.
void TimerEngine::_publish(TimerState next) {
  if (_disposed()) return;
  const TimerState previous = state();
  if (previous == next) return;
  setState(next);
  showTimerOnTray(*_services->tray, next);
  if (previous.isRunning() != next.isRunning()) {
    detach(_services->activity->setTimerRunning(next.isRunning()), "timer activity");
  }
}

// The end instant is set before the ticker is scheduled, so the first tick already has it to
// measure against.
void TimerEngine::_startTicker(Instant end) {
  _endInstant = end;
  _ticker = _services->scheduler->every(std::chrono::seconds(1), [this] { _tick(); });
}

void TimerEngine::_stopTicker() {
  _ticker.cancel();
  _endInstant.reset();
}

// The time left is measured from the end instant on each tick, not counted down, so late or missed
// ticks cause no drift. A new state is published only when the whole second changes.
void TimerEngine::_tick() {
  if (!_endInstant || !state().isRunning()) return;
  const int64_t left = secondsUntil(_services->clock->now(), *_endInstant);
  if (left > 0) {
    if (left != state().remainingSeconds) _publish(state().copyWith({.remainingSeconds = left}));
    return;
  }
  // `_onComplete` stops the ticker and sets `_completing` at once, so later ticks cannot complete
  // the period a second time.
  detach(_onComplete(), "Timer completion");
}

// `_openingSession` is set for the whole await so that start and restAgain cannot open a second
// session meanwhile. It is cleared on success and on failure, and the error is rethrown to the
// caller.
Task<std::string> TimerEngine::_openSession(int64_t seconds, std::string type) {
  auto sessions = ref().read(pomodoroRepoProvider);
  const std::optional<std::string> taskId = state().activeTaskId;
  _openingSession = true;
  try {
    std::string id = co_await sessions->startSession(seconds / 60, taskId, std::move(type));
    _openingSession = false;
    co_return id;
  } catch (...) {
    _openingSession = false;
    throw;
  }
}

// Holding a shared pointer keeps the engine alive across the awaits below; every public action
// does the same.
Task<void> TimerEngine::start() {
  auto self = shared_from_this();
  co_await _ready.wait();
  if (_disposed() || _completing) co_return;
  const TimerState current = state();
  if (current.isRunning()) co_return;
  if (current.status == TimerStatus::paused) {
    co_await resume();
    co_return;
  }
  // The session is opened before anything is published, so if startSession throws, the timer stays
  // idle and the error reaches the caller.
  if (_openingSession) co_return;
  const int64_t seconds = _durationFor(current.phase);
  const std::string id = co_await _openSession(seconds, sessionTypeOf(current.phase));
  if (_disposed()) co_return;
  _publish(state().copyWith(
      {.status = TimerStatus::running, .totalSeconds = seconds, .remainingSeconds = seconds, .activeSessionId = id}));
  // The end is measured from after the session was opened, so the time spent waiting on the store
  // is not taken from the period.
  _startTicker(instantAfterSeconds(_services->clock->now(), seconds));
  co_await _persist(state());
}

Task<void> TimerEngine::pause() {
  auto self = shared_from_this();
  co_await _ready.wait();
  if (_disposed() || _completing || !state().isRunning()) co_return;
  // Without an end instant, the published remaining seconds are used.
  const int64_t left = _endInstant ? secondsUntil(_services->clock->now(), *_endInstant) : state().remainingSeconds;
  // A pause that comes at or after the end completes the period instead of pausing it.
  if (left <= 0) {
    co_await _onComplete();
    co_return;
  }
  _stopTicker();
  _publish(state().copyWith({.status = TimerStatus::paused, .remainingSeconds = left}));
  co_await _persist(state());
}

Task<void> TimerEngine::resume() {
  auto self = shared_from_this();
  co_await _ready.wait();
  if (_disposed() || _completing || state().status != TimerStatus::paused) co_return;
  _publish(state().copyWith({.status = TimerStatus::running}));
  // The new end is now plus the seconds kept at the pause; for example, 300 s left at the pause
  // ends 300 s after this resume, however long the pause lasted.
  _startTicker(instantAfterSeconds(_services->clock->now(), state().remainingSeconds));
  co_await _persist(state());
}

Task<void> TimerEngine::abandon() {
  auto self = shared_from_this();
  co_await _ready.wait();
  // Runs in any status, including idle, and always ends in an idle work phase of the full work
  // length.
  if (_disposed() || _completing) co_return;
  _stopTicker();
  if (const std::optional<std::string> sessionId = state().activeSessionId) {
    try {
      auto sessions = ref().read(pomodoroRepoProvider);
      co_await sessions->abandonSession(*sessionId);
    } catch (...) {
      // The user must still get out of the period; the row stays as it was.
      debugLog("Timer: session not marked abandoned: " + describeCurrentException());
    }
  }
  // The engine may have been disposed while the row was being updated.
  if (_disposed()) co_return;
  const int64_t seconds = _durationFor(TimerPhase::work);
  _publish(state().copyWith({.phase = TimerPhase::work,
                             .status = TimerStatus::idle,
                             .totalSeconds = seconds,
                             .remainingSeconds = seconds,
                             .clearSession = true}));
  co_await _persist(state());
}

Task<void> TimerEngine::restAgain() {
  auto self = shared_from_this();
  co_await _ready.wait();
  // Starts a break straight from idle without a work period first, and only while no session is
  // being opened.
  if (_disposed() || _completing || state().status != TimerStatus::idle || _openingSession) co_return;
  const int64_t seconds = _durationFor(TimerPhase::rest);
  const std::string id = co_await _openSession(seconds, "break");
  if (_disposed()) co_return;
  _publish(state().copyWith({.phase = TimerPhase::rest,
                             .status = TimerStatus::running,
                             .totalSeconds = seconds,
                             .remainingSeconds = seconds,
                             .activeSessionId = id}));
  _startTicker(instantAfterSeconds(_services->clock->now(), seconds));
  co_await _persist(state());
}

Task<void> TimerEngine::_markCompleted(std::optional<std::string> sessionId, Instant endedAt) {
  // A period with no session id has no row to update.
  if (!sessionId) co_return;
  try {
    auto sessions = ref().read(pomodoroRepoProvider);
    co_await sessions->completeSession(*sessionId, endedAt);
  } catch (...) {
    // The period is over all the same: the timer goes on to the next phase.
    debugLog("Timer: session not marked completed: " + describeCurrentException());
  }
}

Task<void> TimerEngine::_onComplete() {
  auto self = shared_from_this();
  if (_disposed() || _completing) co_return;
  // Before the first wait, so that a period completes once.
  _completing = true;
  // A tick after a suspend comes late: the period still ended when it was planned to.
  const Instant endedAt = periodEndedAt(_endInstant, _services->clock->now());
  _stopTicker();
  const TimerState ended = state();
  const std::optional<std::string> sessionId = ended.activeSessionId;
  // Decides which bell sound is played, which flash is shown and which alert text is used.
  const bool wasWork = ended.phase == TimerPhase::work;
  const AppSettings settings = _settings();

  // The bell, the flash and the notification are started and never waited for: none of
  // them may hold up or stop the completion.
  if (settings.bellSoundEnabled) {
    try {
      detach(ringBell(ref().read(bellPlayerProvider), wasWork ? settings.workBellSound : settings.breakBellSound),
             "Timer bell");
    } catch (...) {
      debugLog("Timer bell: " + describeCurrentException());
    }
  }
  try {
    std::weak_ptr<TimerEngine> weak = weak_from_this();
    // The flash calls this when it finishes so the tray goes back to showing the current timer;
    // the weak pointer keeps the callback from extending the engine's lifetime.
    auto refreshTray = [weak] {
      auto engine = weak.lock();
      if (engine && !engine->_disposed()) showTimerOnTray(*engine->_services->tray, engine->state());
    };
    detach(_services->tray->flashCompletion(refreshTray, wasWork), "Tray flash");
  } catch (...) {
    debugLog("Tray flash: " + describeCurrentException());
  }

  // Awaited, unlike the effects above, so that the completed row is counted in today's cycle by
  // `_finishPeriod`.
  co_await _markCompleted(sessionId, endedAt);
  if (_disposed()) co_return;

  try {
    const auto strings = appStringsFor(settings.locale);
    if (auto alert = periodEndAlert(settings, wasWork, *strings)) {
      detach(postAlert(ref().read(desktopNotifierProvider), std::move(*alert)), "Timer notification");
    }
  } catch (...) {
    debugLog("Timer notification: " + describeCurrentException());
  }

  EndedPeriod period;
  period.wasWork = wasWork;
  period.sessionId = sessionId;
  period.endedAt = endedAt;
  // One is added only for a work period; a break leaves the count as it was.
  period.completedCount = state().completedWorkCount + (wasWork ? 1 : 0);
  co_await _finishPeriod(std::move(period));
}

Task<void> TimerEngine::_completeQuietly(QuietCompletion ended) {
  _completing = true;
  // It ended at its planned end, not when the program came back.
  const Instant endedAt = periodEndedAt(ended.plannedEnd, _services->clock->now());
  co_await _markCompleted(ended.sessionId, endedAt);
  const bool wasWork = ended.phase == TimerPhase::work;
  EndedPeriod period;
  period.wasWork = wasWork;
  period.sessionId = ended.sessionId;
  period.endedAt = endedAt;
  period.completedCount = ended.completedWorkCount + (wasWork ? 1 : 0);
  period.restoresTask = true;
  period.taskId = ended.taskId;
  co_await _finishPeriod(std::move(period));
}

Task<void> TimerEngine::_finishPeriod(EndedPeriod period) {
  // However this ends (a store error raised, the engine disposed), the actions open again.
  struct ClearCompleting {
    bool& flag;
    ~ClearCompleting() { flag = false; }
  } clearCompleting{_completing};
  // After a break the next phase is work whatever the count.
  int64_t cycle = 0;
  if (period.wasWork) {
    try {
      cycle = co_await completedInCycleOn(ref().read(pomodoroRepoProvider), period.endedAt);
    } catch (...) {
      // Without today's sessions the cycle is unknown: a short break, not a stuck timer.
      debugLog("Timer: today's cycle not counted: " + describeCurrentException());
      cycle = 1;
    }
  }
  if (_disposed()) co_return;
  const AppSettings settings = _settings();
  // The settings are read again after the awaits, so a long-break interval changed meanwhile is
  // the one used.
  const TimerPhase next = decideNextPhase(period.wasWork, cycle, settings.longBreakInterval);
  TimerState base = state();
  if (period.restoresTask) base.activeTaskId = period.taskId;
  _publish(finishedPeriodState(base, period.wasWork, next, phaseDurationSeconds(next, settings), period.completedCount,
                               period.sessionId));
  // Cleared before the write, so actions are not blocked while the keys are stored; the guard then
  // clears it once more, which does no harm.
  _completing = false;
  co_await _persist(state());
}

// Discards a pending attribution: the session row is abandoned (a failure here propagates), the
// completed count is read again from the store, and a break that was chosen for this session and
// has not started yet is chosen again with breakAfterDiscard against today's recounted cycle.
Task<void> TimerEngine::abandonPending(std::string sessionId) {
  auto self = shared_from_this();
  co_await _ready.wait();
  auto sessions = ref().read(pomodoroRepoProvider);
  co_await sessions->abandonSession(sessionId);
  if (_disposed()) co_return;
  // The break chosen at the end of this period, still waiting to be started.
  auto breakWaits = [&](const TimerState& s) {
    return s.pendingAttributionSessionId == sessionId && s.status == TimerStatus::idle && s.phase != TimerPhase::work;
  };
  const bool breakChosen = breakWaits(state());
  const int64_t count = co_await sessions->countCompletedWork();
  std::optional<int64_t> cycle;
  if (breakChosen) {
    const Instant now = _services->clock->now();
    cycle = co_await completedInCycleOn(sessions, now);
  }
  if (_disposed()) co_return;
  TimerState next = state().copyWith({.completedWorkCount = count});
  // The check is made again on the state as it is after the awaits, so a break the user has
  // started meanwhile is left alone.
  if (cycle && breakWaits(next)) {
    next.phase = breakAfterDiscard(next.phase, *cycle, _settings().longBreakInterval);
    next.totalSeconds = next.remainingSeconds = _durationFor(next.phase);
  }
  // The pending attribution is cleared in every case, whether or not the break was chosen again.
  _publish(next.copyWith({.clearAttribution = true}));
  co_await _persist(state());
}

// The public entry waits on the gate. `_restore` calls the inner method directly, because the gate
// opens only when `_restore` itself ends.
Task<void> TimerEngine::syncCompletedCountFromDb() {
  auto self = shared_from_this();
  co_await _ready.wait();
  co_await _syncCompletedCount();
}

Task<void> TimerEngine::_syncCompletedCount() {
  auto self = shared_from_this();
  auto sessions = ref().read(pomodoroRepoProvider);
  const int64_t count = co_await sessions->countCompletedWork();
  if (_disposed()) co_return;
  _publish(state().copyWith({.completedWorkCount = count}));
  co_await _persist(state());
}

Task<void> TimerEngine::_persist(TimerState snapshot) {
  try {
    auto settings = ref().read(settingsRepoProvider);
    // The snapshot is written together with the current end instant and the current time.
    SettingsEntries entries = timerKeyEntries(snapshot, _endInstant, _services->clock->now());
    // All nine keys in one transaction: a reader never sees half of a state.
    co_await settings->setStrings(std::move(entries));
  } catch (...) {
    // Storage errors are logged and not rethrown, so no action fails because its state could not
    // be saved.
    debugLog("Timer state not saved: " + describeCurrentException());
  }
}

Task<void> TimerEngine::_restore() {
  auto self = shared_from_this();
  // However the restore ends, the actions waiting for it go on.
  struct OpenWhenDone {
    ReadyGate& gate;
    ~OpenWhenDone() { gate.open(); }
  } openWhenDone{_ready};
  try {
    // The periods are planned with the stored durations, not the defaults.
    co_await ref().future(settingsProvider);
  } catch (...) {
    // Failed to load: the record's defaults.
  }
  // The engine may have been disposed while the settings were loading.
  if (_disposed()) co_return;
  auto settings = ref().read(settingsRepoProvider);
  std::vector<std::string> keys(settings_keys::kTimerKeys.begin(), settings_keys::kTimerKeys.end());
  std::vector<std::optional<std::string>> values = co_await settings->getStrings(std::move(keys));
  if (_disposed()) co_return;
  // Maps a key name to its slot in the values read in kTimerKeys order; every name passed here
  // must be one of kTimerKeys.
  auto valueOf = [&](std::string_view key) -> std::optional<std::string>& {
    const auto at = std::find(settings_keys::kTimerKeys.begin(), settings_keys::kTimerKeys.end(), key);
    return values[static_cast<size_t>(at - settings_keys::kTimerKeys.begin())];
  };
  StoredTimerTexts stored;
  stored.phase = std::move(valueOf(settings_keys::kTimerPhase));
  if (!stored.phase) co_return;  // never persisted: keep the built state
  stored.status = std::move(valueOf(settings_keys::kTimerStatus));
  stored.totalSeconds = std::move(valueOf(settings_keys::kTimerTotalSeconds));
  stored.completedWorkCount = std::move(valueOf(settings_keys::kTimerCompletedWorkCount));
  stored.activeSessionId = std::move(valueOf(settings_keys::kTimerActiveSessionId));
  stored.activeTaskId = std::move(valueOf(settings_keys::kTimerActiveTaskId));
  stored.pendingAttributionSessionId = std::move(valueOf(settings_keys::kTimerPendingAttributionSessionId));
  stored.endAt = std::move(valueOf(settings_keys::kTimerEndAt));
  stored.remainingSeconds = std::move(valueOf(settings_keys::kTimerRemainingSeconds));

  // The plan has three outcomes: nothing to do, a period that ended while the program was away and
  // is completed quietly, or a state to show again, with an end instant when it was running.
  TimerRestorePlan plan = planTimerRestore(stored, state(), _settings(), _services->clock->now());
  if (std::holds_alternative<std::monostate>(plan)) co_return;
  // Any ticker left from before is stopped before the stored timer takes over.
  _stopTicker();
  if (auto* ended = std::get_if<QuietCompletion>(&plan)) {
    co_await _completeQuietly(std::move(*ended));
  } else {
    auto& restored = std::get<RestoredTimer>(plan);
    _publish(restored.state);
    if (restored.endInstant) _startTicker(*restored.endInstant);
  }
  if (_disposed()) co_return;
  try {
    // Brings the count in line with the store after the restore. A failure is ignored, so the
    // restored count stays.
    co_await _syncCompletedCount();
  } catch (...) {
    // The stored count stays.
  }
}

}  // namespace kelvara
