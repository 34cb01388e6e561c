/*
 * Gives the timer enums their stored names and parses them back, applies partial changes to a
 * TimerState, and formats the remaining time and a text description. The name and *Named functions
 * share the same texts, so a name written by one is read back by the other.
 */
#include "app/features/timer/timer_state.h"

namespace kelvara {
namespace {

// Left-pads with zeros to two characters; longer numbers stay as they are, e.g. 7 gives "07" and
// 100 gives "100".
std::string padded(int64_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text;
}

// Writes a set value in quotes and a missing one as none.
void printOptional(std::ostream& out, const std::optional<std::string>& value) {
  if (value) {
    out << '"' << *value << '"';
  } else {
    out << "none";
  }
}

}  // namespace

// The return after the switch only runs for a value outside the enum, which is named as work.
std::string_view timerPhaseName(TimerPhase phase) {
  switch (phase) {
    case TimerPhase::work:
      return "work";
    case TimerPhase::rest:
      return "rest";
    case TimerPhase::longRest:
      return "longRest";
  }
  return "work";
}

std::string_view timerStatusName(TimerStatus status) {
  switch (status) {
    case TimerStatus::idle:
      return "idle";
    case TimerStatus::running:
      return "running";
    case TimerStatus::paused:
      return "paused";
  }
  return "idle";
}

// Compares exactly with each stored name; case and spacing must match.
std::optional<TimerPhase> timerPhaseNamed(std::string_view name) {
  for (TimerPhase phase : {TimerPhase::work, TimerPhase::rest, TimerPhase::longRest}) {
    if (timerPhaseName(phase) == name) return phase;
  }
  return std::nullopt;
}

std::optional<TimerStatus> timerStatusNamed(std::string_view name) {
  for (TimerStatus status : {TimerStatus::idle, TimerStatus::running, TimerStatus::paused}) {
    if (timerStatusName(status) == name) return status;
  }
  return std::nullopt;
}

// Given values are applied first and clear flags last, so a clear flag wins over a value given in
// the same change.
TimerState TimerState::copyWith(const Changes& c) const {
  TimerState next = *this;
  if (c.phase) next.phase = *c.phase;
  if (c.status) next.status = *c.status;
  if (c.totalSeconds) next.totalSeconds = *c.totalSeconds;
  if (c.remainingSeconds) next.remainingSeconds = *c.remainingSeconds;
  if (c.activeSessionId) next.activeSessionId = c.activeSessionId;
  if (c.activeTaskId) next.activeTaskId = c.activeTaskId;
  if (c.completedWorkCount) next.completedWorkCount = *c.completedWorkCount;
  if (c.pendingAttributionSessionId) next.pendingAttributionSessionId = c.pendingAttributionSessionId;
  if (c.breakEndedTick) next.breakEndedTick = *c.breakEndedTick;
  if (c.clearSession) next.activeSessionId.reset();
  if (c.clearTask) next.activeTaskId.reset();
  if (c.clearAttribution) next.pendingAttributionSessionId.reset();
  return next;
}

// E.g. 65 s gives "01:05" and 6000 s gives "100:00".
std::string formatTimerSeconds(int64_t seconds) {
  // Integer division, and a seconds part that is never negative.
  int64_t secondOfMinute = seconds % 60;
  if (secondOfMinute < 0) secondOfMinute += 60;
  return padded(seconds / 60) + ":" + padded(secondOfMinute);
}

std::string TimerState::displayTime() const { return formatTimerSeconds(remainingSeconds); }

std::ostream& operator<<(std::ostream& out, TimerPhase phase) { return out << timerPhaseName(phase); }

std::ostream& operator<<(std::ostream& out, TimerStatus status) { return out << timerStatusName(status); }

// One line with phase, status, remaining and total seconds, the three ids and both counters.
std::ostream& operator<<(std::ostream& out, const TimerState& s) {
  out << "TimerState{" << s.phase << ", " << s.status << ", " << s.remainingSeconds << "/" << s.totalSeconds
      << " s, session ";
  printOptional(out, s.activeSessionId);
  out << ", todo ";
  printOptional(out, s.activeTaskId);
  out << ", completed " << s.completedWorkCount << ", pending ";
  printOptional(out, s.pendingAttributionSessionId);
  return out << ", breaks ended " << s.breakEndedTick << "}";
}

}  // namespace kelvara
