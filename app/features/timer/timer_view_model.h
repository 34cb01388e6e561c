#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/features/timer/timer_state.h"

namespace kelvara {

class AppLocalizations;

// What the timer tab shows for a state, without a widget.

// "Growing", "Resting", "Long break" (Chinese as the tab speaks it).
std::string timerPhaseLabel(const AppLocalizations& strings, TimerPhase phase);
// The theme colour of the phase: "kv_primary" in work, "kv_amber" in a break.
const char* timerPhaseColorName(TimerPhase phase);

// The ring: full while idle, else the share of the period gone by; 0 for a total under 1 s.
double timerRingProgress(const TimerState& state);

// The counter line under the time: only in work, the pomodoro under way counted as the next;
// none when there is nothing to count.
std::optional<std::string> timerCounterText(const AppLocalizations& strings, TimerPhase phase, TimerStatus status,
                                            int64_t today, int64_t total);

enum class TimerAction { start, pause, resume, cancel };
struct TimerButton {
  TimerAction action;
  std::string label;
  bool filled;          // else outlined, in the error colour
  const char* iconName;
  bool operator==(const TimerButton&) const = default;
};
// The controls for the status and phase, left to right.
std::vector<TimerButton> timerButtons(const AppLocalizations& strings, TimerStatus status, TimerPhase phase);

// Cancelling asks first in work; a break is abandoned at once.
bool cancelAsksFirst(TimerPhase phase);
struct AbandonQuestion {
  std::string title;
  std::string text;
  std::string keep;
  std::string cancel;
};
AbandonQuestion abandonQuestion(const AppLocalizations& strings);

// The pill at the bottom: none at 0.
std::optional<std::string> todayPillText(const AppLocalizations& strings, int64_t completedToday);

}  // namespace kelvara
