/*
 * Maps a timer state to one of three tray calls, idle, work progress or break progress, each
 * started with detach under the name "tray icon" and not awaited.
 */
#include "app/features/timer/timer_tray.h"

#include "app/features/timer/timer_rules.h"

namespace kelvara {

void showTimerOnTray(TrayIconService& tray, const TimerState& state) {
  if (state.status == TimerStatus::idle) {
    detach(tray.setIdle(), "tray icon");
  } else if (state.phase == TimerPhase::work) {
    detach(tray.update(timerProgress(state)), "tray icon");
  } else {
    detach(tray.setBreak(timerProgress(state)), "tray icon");
  }
}

}  // namespace kelvara
