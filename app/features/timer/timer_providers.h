#pragma once

#include <cstdint>
#include <memory>

#include "app/base/providers/future_provider.h"
#include "app/base/providers/notifier_provider.h"
#include "app/base/providers/provider.h"
#include "app/core/audio/bell_player.h"
#include "app/core/notifications/desktop_notifier.h"
#include "app/core/timer_activity_reporter.h"
#include "app/core/tray_icon_service.h"
#include "app/features/timer/timer_engine.h"

namespace kelvara {

// The run's one timer engine and its state, made on first use and kept for the run. Its
// first use restores the persisted state.
//   container.notifier(timerProvider).start();
extern const NotifierProvider<TimerEngine> timerProvider;

// The completed work sessions of the current owner: all of them, and those started today.
// Loaded again when the timer's completed count, the account, the sessions stored from the
// backend or the repository change. Screens show a value not yet loaded as 0.
extern const FutureProvider<int64_t> pomodoroTotalCountProvider;
extern const FutureProvider<int64_t> pomodoroTodayCountProvider;

// What the engine rings, shows and posts through. The tray picture is the process-wide
// chooser, which does nothing until start-up has set up the tray; the activity hook has
// nothing to tell on this desktop. Tests override each of them.
extern const Provider<std::shared_ptr<TrayIconService>> trayIconServiceProvider;
extern const Provider<std::shared_ptr<TimerActivityReporter>> appActivityProvider;
extern const Provider<std::shared_ptr<BellPlayer>> bellPlayerProvider;
extern const Provider<std::shared_ptr<DesktopNotifier>> desktopNotifierProvider;

}  // namespace kelvara
