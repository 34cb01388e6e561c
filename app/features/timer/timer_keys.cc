/*
 * Reads and writes the timer's persisted keys. The end instant is written as local ISO date-time
 * and read back by a small ISO-8601 reader built on a cursor. The reader takes the date, then an
 * optional time and zone, and requires the whole text to be consumed. DateTime does the calendar
 * arithmetic, and its range_error becomes none.
 */
#include "app/features/timer/timer_keys.h"

#include <stdexcept>

#include "app/base/date_time.h"
#include "app/features/timer/timer_rules.h"

namespace kelvara {
namespace {

// A reader over the text with the few steps the date-time grammar needs.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : _text(text) {}

  bool atEnd() const { return _pos == _text.size(); }
  char peek() const { return peekAt(0); }
  char peekAt(size_t offset) const { return _pos + offset < _text.size() ? _text[_pos + offset] : '\0'; }
  // Advances only on a match, so a failed alternative such as take('T') || take(' ') leaves the
  // position alone.
  bool take(char c) {
    if (atEnd() || peek() != c) return false;
    ++_pos;
    return true;
  }
  // Exactly `count` digits, or none taken.
  std::optional<int64_t> digits(size_t count) {
    if (_pos + count > _text.size()) return std::nullopt;
    int64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
      const char c = _text[_pos + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    _pos += count;
    return value;
  }
  // One or more digits; `kept` of them give the value, the rest is dropped.
  std::optional<std::pair<int64_t, size_t>> digitRun(size_t kept) {
    // Digits past `kept` are consumed but ignored, and `used` tells how many were kept: "1234567"
    // with kept 6 gives 123456 and 6.
    size_t start = _pos;
    int64_t value = 0;
    size_t used = 0;
    while (!atEnd() && peek() >= '0' && peek() <= '9') {
      if (used < kept) {
        value = value * 10 + (peek() - '0');
        ++used;
      }
      ++_pos;
    }
    if (_pos == start) return std::nullopt;
    return std::make_pair(value, used);
  }
  size_t position() const { return _pos; }

 private:
  std::string_view _text;
  size_t _pos = 0;
};

struct CalendarDay {
  int64_t year;
  int64_t month;
  int64_t day;
};

// "yyyy-MM-dd" with a year of four to six digits and an optional sign, or "yyyyMMdd".
std::optional<CalendarDay> calendarDay(Cursor& in) {
  int64_t sign = 1;
  if (in.peek() == '-' || in.peek() == '+') {
    sign = in.peek() == '-' ? -1 : 1;
    in.take(in.peek());
  }
  const size_t start = in.position();
  // Up to eight digits make the value, which covers both the compact date and a hyphenated year of
  // at most six digits.
  auto run = in.digitRun(8);
  if (!run) return std::nullopt;
  const size_t length = in.position() - start;
  // Eight digits not followed by '-' are the compact form: 20250314 gives year 2025, month 3, day
  // 14.
  if (length == 8 && in.peek() != '-') {
    const int64_t v = run->first;
    return CalendarDay{sign * (v / 10000), (v / 100) % 100, v % 100};
  }
  // Otherwise the run is the year, 4 to 6 digits: "+012025-03-14" gives year 12025.
  if (length < 4 || length > 6 || !in.take('-')) return std::nullopt;
  const auto month = in.digits(2);
  if (!month || !in.take('-')) return std::nullopt;
  const auto day = in.digits(2);
  if (!day) return std::nullopt;
  return CalendarDay{sign * run->first, *month, *day};
}

}  // namespace

std::string formatTimerEndAt(Instant end) { return formatLocalIsoDateTime(end); }

std::optional<Instant> parseTimerEndAt(std::string_view text) {
  Cursor in(text);
  const auto date = calendarDay(in);
  if (!date) return std::nullopt;

  int64_t hour = 0, minute = 0, second = 0, micros = 0;
  bool hasZone = false;
  int64_t offsetMinutes = 0;
  // Without a separator the text must end after the date, and the time stays at local midnight.
  if (in.take('T') || in.take('t') || in.take(' ')) {
    const auto h = in.digits(2);
    if (!h) return std::nullopt;
    hour = *h;
    // A colon after the hour must be followed by two minute digits: "10:" fails, while "10" alone
    // is an hour.
    const size_t beforeMinute = in.position();
    const bool minuteColon = in.take(':');
    if (auto m = in.digits(2)) {
      minute = *m;
      const bool secondColon = in.take(':');
      if (auto s = in.digits(2)) {
        second = *s;
        if (in.take('.') || in.take(',')) {
          auto fraction = in.digitRun(6);
          if (!fraction) return std::nullopt;
          micros = fraction->first;
          // Scales the kept digits to microseconds: ".5" gives 5 with one digit used, so 500000.
          for (size_t i = fraction->second; i < 6; ++i) micros *= 10;
        }
      } else if (secondColon) {
        return std::nullopt;
      }
    } else if (minuteColon || in.position() != beforeMinute) {
      return std::nullopt;
    }
    // One space may stand before the zone.
    if (in.peek() == ' ' &&
        (in.peekAt(1) == 'Z' || in.peekAt(1) == 'z' || in.peekAt(1) == '+' || in.peekAt(1) == '-')) {
      in.take(' ');
    }
    if (in.take('Z') || in.take('z')) {
      hasZone = true;
    } else if (in.peek() == '+' || in.peek() == '-') {
      const int64_t sign = in.peek() == '-' ? -1 : 1;
      in.take(in.peek());
      const auto oh = in.digits(2);
      if (!oh) return std::nullopt;
      // The offset colon is optional, and missing offset minutes count as 0: "+05" gives 300
      // minutes.
      in.take(':');
      const auto om = in.digits(2);
      hasZone = true;
      offsetMinutes = sign * (*oh * 60 + om.value_or(0));
    }
  }
  // Any leftover character, such as a second zone or a trailing space, rejects the whole text.
  if (!in.atEnd()) return std::nullopt;

  try {
    // The offset is subtracted from the minutes and left to roll over: 10:00+02:00 becomes UTC
    // 10:-120, which is 08:00.
    const DateTime wall = hasZone
                              ? DateTime::utc(date->year, date->month, date->day, hour, minute - offsetMinutes, second)
                              : DateTime::local(date->year, date->month, date->day, hour, minute, second);
    return wall.instant() + Micros(micros);
  } catch (const std::range_error&) {
    return std::nullopt;
  }
}

SettingsEntries timerKeyEntries(const TimerState& state, std::optional<Instant> endInstant, Instant now) {
  // Absent ids are written as "", which the restore reads back as none.
  SettingsEntries entries{
      {std::string(settings_keys::kTimerPhase), std::string(timerPhaseName(state.phase))},
      {std::string(settings_keys::kTimerStatus), std::string(timerStatusName(state.status))},
      {std::string(settings_keys::kTimerTotalSeconds), std::to_string(state.totalSeconds)},
      {std::string(settings_keys::kTimerCompletedWorkCount), std::to_string(state.completedWorkCount)},
      {std::string(settings_keys::kTimerActiveSessionId), state.activeSessionId.value_or("")},
      {std::string(settings_keys::kTimerActiveTaskId), state.activeTaskId.value_or("")},
      {std::string(settings_keys::kTimerPendingAttributionSessionId), state.pendingAttributionSessionId.value_or("")},
  };
  if (state.isRunning()) {
    // Running without a known end, the end is rebuilt from now and the seconds left, so a restore
    // sees the same remaining time.
    const Instant end = endInstant ? *endInstant : instantAfterSeconds(now, state.remainingSeconds);
    entries.emplace_back(std::string(settings_keys::kTimerEndAt), formatTimerEndAt(end));
  } else {
    entries.emplace_back(std::string(settings_keys::kTimerRemainingSeconds), std::to_string(state.remainingSeconds));
  }
  return entries;
}

}  // namespace kelvara
