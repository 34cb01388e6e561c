#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/providers/notifier_provider.h"
#include "app/base/ready_gate.h"
#include "app/base/scheduler.h"
#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/models/app_settings.h"
#include "app/features/timer/timer_restore_plan.h"
#include "app/features/timer/timer_state.h"

namespace kelvara {

class TimerActivityReporter;
class TrayIconService;

// The pomodoro timer: work, break and long-break periods measured against the wall clock,
// one session row per period, the bell, tray flash and notification at the end of a period,
// the choice of the next phase, and the finished work session held for attribution. Every
// operation persists the state under the timer_ settings keys, and the first use restores
// it, so a period survives a restart; every action waits until that restore is over.
//
// The remaining time is always derived from the stored end instant, never counted down, so
// late ticks, a suspend or a clock change show the right time. Operations are not serialised:
// each looks at the state when it is called and publishes a state computed from the one
// current when it publishes. Whatever fails at the end of a period, the timer does not stay
// running.
class TimerEngine : public Notifier<TimerState>, public std::enable_shared_from_this<TimerEngine> {
 public:
  TimerState build(Ref& ref) override;

  // Idle: opens a session and runs the current phase. Paused: resume(). Running: nothing.
  // A start or restAgain that is still waiting for its session makes a second call do nothing.
  Task<void> start();
  // Running: keeps the seconds left, or completes the period when none are left.
  Task<void> pause();
  // Paused: runs again from the seconds left, in the same session.
  Task<void> resume();
  // Any status: abandons the open session and returns to an idle work phase.
  Task<void> abandon();
  // Idle: a short break in a new session, whatever the current phase.
  Task<void> restAgain();
  // Records which todos a finished work session went to: the session's note and first todo,
  // then the reconciled links together with each changed todo's count of completed pomodoros
  // (one transaction); then clears the pending attribution. A store failure propagates and
  // leaves the attribution pending.
  Task<void> attribute(std::string sessionId, std::optional<std::string> note, std::vector<std::string> taskIds);
  // Marks the finished session abandoned and clears the pending attribution. The discarded
  // period stops counting: the completed count is read again, and a break it earned that has
  // not started becomes the one the work still completed calls for.
  Task<void> abandonPending(std::string sessionId);
  // Reloads completedWorkCount from the store (after sessions were deleted).
  Task<void> syncCompletedCountFromDb();

  // The end of the running period, none unless running.
  std::optional<Instant> endInstant() const { return _endInstant; }

 private:
  struct Services;

  AppSettings _settings() const;
  int64_t _durationFor(TimerPhase phase) const;
  bool _disposed() const { return _alive == nullptr; }

  // Sets the state and brings the tray and the activity hook in line with it.
  void _publish(TimerState next);
  void _startTicker(Instant end);
  void _stopTicker();
  void _tick();
  void _onSettings(const std::optional<AppSettings>& previous, const AppSettings& next);

  // A period that has ended, as the completions hand it on.
  struct EndedPeriod {
    bool wasWork = true;
    std::optional<std::string> sessionId;
    Instant endedAt;             // as recorded; today's cycle is that of its day
    int64_t completedCount = 0;  // including this period
    bool restoresTask = false;   // a quiet completion puts back the stored focused todo
    std::optional<std::string> taskId;
  };

  Task<void> _onComplete();
  Task<void> _completeQuietly(QuietCompletion period);
  // What both completions share after the session is marked: the next phase by the cycle of
  // the period's day, the published state and its persistence.
  Task<void> _finishPeriod(EndedPeriod period);
  Task<void> _markCompleted(std::optional<std::string> sessionId, Instant endedAt);
  Task<void> _persist(TimerState state);
  // Restores the persisted state once the settings have loaded, then lets the actions in.
  Task<void> _restore();
  Task<void> _syncCompletedCount();
  Task<std::string> _openSession(int64_t seconds, std::string type);

  std::shared_ptr<Services> _services;
  std::shared_ptr<bool> _alive;
  std::optional<Instant> _endInstant;
  bool _openingSession = false;
  // From the end of a period until its next state is published. The user's actions wait
  // for that state: acting on the "running" state meanwhile could complete one period twice
  // or abandon a session the completion goes on to hand out for attribution.
  bool _completing = false;
  // Open once the start-up restore (and the first settings load) is over. Every action waits
  // for it: an action before it would open a session the restore then overwrites, planned
  // with default durations.
  ReadyGate _ready;
  TimerHandle _ticker;  // last: cancelled first
};

}  // namespace kelvara
