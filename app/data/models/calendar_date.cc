/*
 * Formats and parses the "yyyy-MM-dd" text of calendar dates held as UTC midnights, and converts
 * repeat-day lists to and from JSON array text. Parsing splits the text on "-", checks each part
 * with parseDecimalInteger through calendarPart, and leaves range checks and rollover to
 * DateTime::utc.
 */
#include "app/data/models/calendar_date.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <limits>

#include "app/data/models/decimal_integer.h"
#include "app/data/models/parse_errors.h"

namespace kelvara {
namespace {

// An empty part, as from "2025--01", fails like any non-decimal text.
int64_t calendarPart(std::string_view part) {
  const auto value = parseDecimalInteger(part);
  if (!value) throw FormatError("calendar date part is not a decimal integer: \"" + std::string(part) + "\"");
  return *value;
}

}  // namespace

// The sign is printed apart from the magnitude so the zero padding applies to the digits only:
// year 987 gives "0987" and year -5 gives "-0005".
std::string formatCalendarDate(const DateTime& value) {
  const int64_t year = value.year();
  char text[40];
  std::snprintf(text, sizeof text, "%s%04lld-%02d-%02d", year < 0 ? "-" : "",
                static_cast<long long>(year < 0 ? -year : year), value.month(), value.day());
  return text;
}

// The loop takes at most three parts; the third ends at the next "-", so "2025-01-02-x" gives
// "2025", "01" and "02".
DateTime parseCalendarDate(std::string_view text) {
  std::string_view parts[3];
  size_t count = 0;
  size_t start = 0;
  while (count < 3) {
    const size_t dash = text.find('-', start);
    parts[count++] = text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  // Parts are read left to right, so "x-1" is a format error and "2025-01" an index error.
  int64_t values[3];
  for (size_t i = 0; i < 3; ++i) {
    if (i >= count) throw IndexError("calendar date needs year, month and day: \"" + std::string(text) + "\"");
    values[i] = calendarPart(parts[i]);
  }
  return DateTime::utc(values[0], values[1], values[2]);
}

DateTime calendarDateOf(const DateTime& value) {
  return DateTime::utc(value.year(), value.month(), value.day());
}

int minutesOfDay(const DateTime& value) { return value.hour() * 60 + value.minute(); }

std::optional<std::string> encodeRepeatDays(const std::optional<std::vector<int64_t>>& days) {
  if (!days || days->empty()) return std::nullopt;
  return nlohmann::json(*days).dump();
}

// With exceptions off, invalid JSON yields a discarded value instead of throwing. nlohmann keeps
// positive integers as unsigned, so values above the int64_t maximum, such as 9223372036854775808,
// are refused explicitly; 1.0 fails is_number_integer.
std::vector<int64_t> decodeRepeatDays(const std::optional<std::string>& text) {
  if (!text) return {};
  const auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) throw FormatError("repeat days are not JSON: \"" + *text + "\"");
  if (!json.is_array()) throw FormatError("repeat days are not a JSON array: \"" + *text + "\"");
  std::vector<int64_t> days;
  days.reserve(json.size());
  for (const auto& element : json) {
    const bool fits = element.is_number_integer() &&
                      (!element.is_number_unsigned() ||
                       element.get<uint64_t>() <= uint64_t{std::numeric_limits<int64_t>::max()});
    if (!fits) throw FormatError("repeat day is not an integer: \"" + *text + "\"");
    days.push_back(element.get<int64_t>());
  }
  return days;
}

}  // namespace kelvara
