#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kelvara {

// The period that is running, paused, or next to start. The names are the stored texts.
enum class TimerPhase { work, rest, longRest };

// Whether the current period has been started.
enum class TimerStatus { idle, running, paused };

std::string_view timerPhaseName(TimerPhase phase);
std::string_view timerStatusName(TimerStatus status);
// The value whose name is exactly `name`; none for any other text.
std::optional<TimerPhase> timerPhaseNamed(std::string_view name);
std::optional<TimerStatus> timerStatusNamed(std::string_view name);

// True for both kinds of break.
inline bool isBreakPhase(TimerPhase phase) { return phase != TimerPhase::work; }

// What the timer shows and persists: one immutable value per change.
struct TimerState {
  TimerPhase phase = TimerPhase::work;
  TimerStatus status = TimerStatus::idle;
  int64_t totalSeconds = 0;
  int64_t remainingSeconds = 0;  // equals totalSeconds while idle
  std::optional<std::string> activeSessionId;  // the open session row; none while idle
  std::optional<std::string> activeTaskId;     // the focused todo, kept across periods
  int64_t completedWorkCount = 0;
  std::optional<std::string> pendingAttributionSessionId;  // finished work awaiting its todos
  int64_t breakEndedTick = 0;  // grows when a break ends; not persisted

  // A field left empty keeps its value. A set clear flag empties its field whatever value
  // is given for it.
  struct Changes {
    std::optional<TimerPhase> phase;
    std::optional<TimerStatus> status;
    std::optional<int64_t> totalSeconds;
    std::optional<int64_t> remainingSeconds;
    std::optional<std::string> activeSessionId;
    std::optional<std::string> activeTaskId;
    std::optional<int64_t> completedWorkCount;
    std::optional<std::string> pendingAttributionSessionId;
    std::optional<int64_t> breakEndedTick;
    bool clearSession = false;
    bool clearTask = false;
    bool clearAttribution = false;
  };
  TimerState copyWith(const Changes& changes) const;

  // The remaining time as minutes and seconds: "25:00", "00:59", "100:00".
  std::string displayTime() const;

  bool isRunning() const { return status == TimerStatus::running; }

  bool operator==(const TimerState&) const = default;
};

// The remaining time of `seconds` as TimerState::displayTime shows it: whole minutes padded to
// two digits, ":", the seconds of the minute padded to two digits.
std::string formatTimerSeconds(int64_t seconds);

std::ostream& operator<<(std::ostream& out, TimerPhase phase);
std::ostream& operator<<(std::ostream& out, TimerStatus status);
std::ostream& operator<<(std::ostream& out, const TimerState& state);

}  // namespace kelvara
