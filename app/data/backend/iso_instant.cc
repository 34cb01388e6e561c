/*
 * Converts between instants and the backend's ISO-8601 text. formatUtcInstant prints UTC with
 * millisecond digits, plus three more when the remainder is not whole milliseconds.
 * parseInstantLenient walks the text once with a position index, reading fixed-width fields
 * through readDigits, then checks ranges and the calendar date before building the instant and
 * subtracting the zone offset.
 */
#include "app/data/backend/iso_instant.h"

#include <chrono>
#include <cstdio>

namespace kelvara {

namespace {

using namespace std::chrono;

// Reads exactly `count` digits at `pos`, moving `pos` past them.
bool readDigits(std::string_view text, size_t& pos, size_t count, int& out) {
  // Fails without moving `pos` when fewer than `count` characters remain or one of them is not a
  // digit.
  if (pos + count > text.size()) return false;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  out = value;
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string formatUtcInstant(Instant t) {
  // floor, not a cast toward zero, keeps `sinceMidnight` between zero and one day for instants
  // before the epoch too.
  const auto day = floor<days>(t);
  const year_month_day date{day};
  const auto sinceMidnight = t - day;
  const auto secondsOfDay = duration_cast<seconds>(sinceMidnight).count();
  const auto micros = (sinceMidnight - seconds(secondsOfDay)).count();
  char buffer[64];
  const int written = std::snprintf(
      buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lld", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<long long>(secondsOfDay / 3600), static_cast<long long>(secondsOfDay / 60 % 60),
      static_cast<long long>(secondsOfDay % 60), static_cast<long long>(micros / 1000));
  std::string text(buffer, static_cast<size_t>(written));
  // Example: a sub-second remainder of 123456 prints ".123" then "456", ending in ".123456Z";
  // 123000 stops at ".123Z".
  if (micros % 1000 != 0) {
    std::snprintf(buffer, sizeof buffer, "%03lld", static_cast<long long>(micros % 1000));
    text += buffer;
  }
  return text + "Z";
}

std::optional<Instant> parseInstantLenient(std::string_view text) {
  size_t pos = 0;
  int yearValue, monthValue, dayValue, hour, minute, second = 0;
  if (!readDigits(text, pos, 4, yearValue)) return std::nullopt;
  if (pos >= text.size() || text[pos++] != '-') return std::nullopt;
  if (!readDigits(text, pos, 2, monthValue)) return std::nullopt;
  if (pos >= text.size() || text[pos++] != '-') return std::nullopt;
  if (!readDigits(text, pos, 2, dayValue)) return std::nullopt;
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) {
    return std::nullopt;
  }
  ++pos;
  if (!readDigits(text, pos, 2, hour)) return std::nullopt;
  if (pos >= text.size() || text[pos++] != ':') return std::nullopt;
  if (!readDigits(text, pos, 2, minute)) return std::nullopt;
  // Seconds are optional; without them `second` stays 0, so "...T08:05Z" reads as 08:05:00.
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!readDigits(text, pos, 2, second)) return std::nullopt;
  }
  int64_t micros = 0;
  if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
    ++pos;
    int digits = 0;
    while (pos < text.size() && isDigit(text[pos])) {
      // Only the first six fraction digits count; more, up to nine, are read and dropped, so
      // ".1234567" gives 123456 µs.
      if (digits < 6) micros = micros * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0 || digits > 9) return std::nullopt;
    // Scales a short fraction up: ".5" has one digit, so 5 becomes 500000 µs.
    for (int i = digits; i < 6; ++i) micros *= 10;
  }
  if (pos >= text.size()) return std::nullopt;
  int offsetMinutes = 0;
  const char zone = text[pos++];
  if (zone == 'Z' || zone == 'z') {
    // UTC
  } else if (zone == '+' || zone == '-') {
    int offsetHours = 0, offsetMins = 0;
    if (!readDigits(text, pos, 2, offsetHours)) return std::nullopt;
    // After the hours, minutes may follow with or without a colon, but then exactly two digits:
    // "+0530" and "+05:30" both give 330 minutes, "+05:3" gives none.
    if (pos < text.size()) {
      if (text[pos] == ':') ++pos;
      if (!readDigits(text, pos, 2, offsetMins)) return std::nullopt;
    }
    if (offsetHours > 23 || offsetMins > 59) return std::nullopt;
    // Example: "-03:00" gives -180, and subtracting it below adds three hours to reach UTC.
    offsetMinutes = (offsetHours * 60 + offsetMins) * (zone == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const year_month_day date{year(yearValue), month(static_cast<unsigned>(monthValue)),
                            day(static_cast<unsigned>(dayValue))};
  // date.ok() refuses impossible days such as month 13 or 30 February, and 29 February outside
  // leap years.
  if (!date.ok()) return std::nullopt;
  return Instant(sys_days(date)) + hours(hour) + minutes(minute) + seconds(second) +
         microseconds(micros) - minutes(offsetMinutes);
}

}  // namespace kelvara
