#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/time.h"
#include "app/features/timer/timer_state.h"

namespace kelvara {

// The settings keys that mirror the timer's state. All values are texts; ids are "" for none.
inline constexpr std::string_view kTimerPhaseKey = "timer_phase";
inline constexpr std::string_view kTimerStatusKey = "timer_status";
inline constexpr std::string_view kTimerTotalSecondsKey = "timer_totalSeconds";
inline constexpr std::string_view kTimerCompletedWorkCountKey = "timer_completedWorkCount";
inline constexpr std::string_view kTimerActiveSessionIdKey = "timer_activeSessionId";
inline constexpr std::string_view kTimerActiveTaskIdKey = "timer_activeTaskId";
inline constexpr std::string_view kTimerPendingAttributionKey = "timer_pendingAttributionSessionId";
// Written only while running: the end of the period as local date and time.
inline constexpr std::string_view kTimerEndAtKey = "timer_endAt";
// Written only while not running.
inline constexpr std::string_view kTimerRemainingSecondsKey = "timer_remainingSeconds";

inline constexpr std::array<std::string_view, 9> kTimerKeys{
    kTimerPhaseKey,           kTimerStatusKey,       kTimerTotalSecondsKey,
    kTimerCompletedWorkCountKey, kTimerActiveSessionIdKey, kTimerActiveTaskIdKey,
    kTimerPendingAttributionKey, kTimerEndAtKey,        kTimerRemainingSecondsKey};

// Key and text pairs, in the order they are written.
using TimerKeyEntries = std::vector<std::pair<std::string, std::string>>;

// The end instant as local ISO-8601 date and time without a zone designator:
// "2025-03-14T10:00:00.000", with three more digits only when the microseconds are not zero
// ("2025-03-14T10:00:00.000123").
std::string formatTimerEndAt(Instant end);

// An ISO-8601 date-time text: "yyyy-MM-dd" (a year of 4 to 6 digits, optionally signed) or
// "yyyyMMdd", optionally followed by "T" or " " and a time
// "HH[:mm[:ss[.fraction]]]" (colons optional), and an optional "Z" or offset "±HH[:mm]".
// Without a zone it is local time. Parts out of range roll over as calendar arithmetic does;
// fraction digits beyond microseconds are dropped. None when the text does not parse.
std::optional<Instant> parseTimerEndAt(std::string_view text);

// What the timer writes for `state`: the seven keys written always, then `timer_endAt` while
// running (`endInstant`, or now plus the seconds left when there is none) or
// `timer_remainingSeconds` otherwise.
TimerKeyEntries timerKeyEntries(const TimerState& state, std::optional<Instant> endInstant, Instant now);

}  // namespace kelvara
