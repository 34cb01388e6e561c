#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/base/time.h"
#include "app/data/models/app_settings.h"
#include "app/data/repositories/settings_keys.h"
#include "app/features/timer/timer_state.h"

namespace kelvara {

// The timer's state is kept under the timer_ keys of settings_keys.h: phase, status, total
// seconds, completed count and the three ids ("" for none) always, then the end instant
// while running or the seconds left otherwise.

// The end instant as local ISO-8601 date and time without a zone designator:
// "2025-03-14T10:00:00.000", with three more digits only when the microseconds are not zero
// ("2025-03-14T10:00:00.000123"); formatLocalIsoDateTime, which writers below the timer use.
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
SettingsEntries timerKeyEntries(const TimerState& state, std::optional<Instant> endInstant, Instant now);

}  // namespace kelvara
