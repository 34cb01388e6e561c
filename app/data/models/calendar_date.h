#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/date_time.h"

namespace kelvara {

// A calendar date is held as the UTC date-time at 00:00 of its day, so a day is exactly
// 86,400 s, and stored as "yyyy-MM-dd" text (due dates, occurrence dates, series end dates).

// The text of the value's own year, month and day (a local value gives its local day):
// year padded to at least four digits, month and day to two ("0987-03-05").
std::string formatCalendarDate(const DateTime& value);

// The UTC midnight of the first three "-"-separated parts; later parts are ignored, leading
// zeros are optional and the date rolls over ("2025-02-30" is 2 March 2025).
// Throws FormatError when one of those parts is not a decimal integer, IndexError when the
// text has fewer than three parts, std::range_error for a year beyond the supported range.
DateTime parseCalendarDate(std::string_view text);

// The UTC midnight of the year, month and day that the value shows in its own zone.
DateTime calendarDateOf(const DateTime& value);

// Minutes since midnight (hour × 60 + minute, seconds dropped) in the value's own zone.
int minutesOfDay(const DateTime& value);

// Repeat days as stored: the compact JSON array in list order ("[1,3,5]"); absent (SQL NULL)
// for an absent or empty list, never "[]".
std::optional<std::string> encodeRepeatDays(const std::optional<std::vector<int64_t>>& days);

// The stored repeat days; an empty list for an absent text. Throws FormatError when the text
// is not JSON (the empty text included), not an array, or holds an element that is not an
// integer of 64 bits (1.0 included).
std::vector<int64_t> decodeRepeatDays(const std::optional<std::string>& text);

}  // namespace kelvara
