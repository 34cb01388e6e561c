#pragma once

#include "app/core/tray_icon_service.h"
#include "app/features/timer/timer_state.h"

namespace kelvara {

// Brings the tray picture in line with `state`, without waiting: a running or paused work
// period shows its progress, a running or paused break its own, an idle timer the idle picture.
void showTimerOnTray(TrayIconService& tray, const TimerState& state);

}  // namespace kelvara
