#pragma once

#include <cstdint>

#include "app/base/providers/notifier_provider.h"

namespace kelvara {

// Raised by one after each pomodoro session the synchronisation service stored from the
// backend (those writes announce nothing), so the timer's counters load again. Starts at 0.
extern const StateProvider<int64_t> pomodoroRemoteWritesTickProvider;

}  // namespace kelvara
