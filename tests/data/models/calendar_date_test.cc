/*
 * Tests the calendar-date helpers: formatting a DateTime's own day as year-month-day text, parsing
 * that text back to a UTC midnight, splitting a value into its local day and minutes of day, and
 * encoding repeat-day lists as compact array text. Parsing lets out-of-range parts roll over and
 * ignores text after the third part. It raises one of three error kinds for malformed, missing or
 * unrepresentable parts.
 */
#include "app/data/models/calendar_date.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "app/data/models/parse_errors.h"
#include "tests/data/models/models_test_support.h"

namespace kelvara {
namespace {

TEST(CalendarDate, FormatsTheValuesOwnDay) {
  // The year is padded to at least four digits but never cut: 987 becomes "0987", and 12345 keeps
  // all five digits.
  EXPECT_EQ(formatCalendarDate(DateTime::utc(2025, 3, 5)), "2025-03-05");
  EXPECT_EQ(formatCalendarDate(DateTime::utc(987, 3, 5)), "0987-03-05");
  EXPECT_EQ(formatCalendarDate(DateTime::utc(12345, 12, 31)), "12345-12-31");
  // A local value gives its local day, whatever day UTC has reached meanwhile.
  EXPECT_EQ(formatCalendarDate(DateTime::local(2025, 3, 5, 0, 30)), "2025-03-05");
  EXPECT_EQ(formatCalendarDate(DateTime::local(2025, 3, 5, 23, 30)), "2025-03-05");
}

TEST(CalendarDate, ParsesToUtcMidnight) {
  struct Case {
    const char* text;
    DateTime day;
  };
  // The cases pin down how lenient parsing is. Parts roll over: month 13 of 2025 gives January
  // 2026, day 0 of March gives 28 February, and 29 February 2025 gives 1 March. Single-digit parts
  // and a leading plus sign are accepted, and text after the third dash-separated part is ignored.
  const Case cases[] = {
      {"2024-02-29", DateTime::utc(2024, 2, 29)},
      {"2025-02-29", DateTime::utc(2025, 3, 1)},
      {"2025-02-30", DateTime::utc(2025, 3, 2)},
      {"2025-1-7", DateTime::utc(2025, 1, 7)},
      {"2025-13-01", DateTime::utc(2026, 1, 1)},
      {"2025-03-00", DateTime::utc(2025, 2, 28)},
      {"0987-03-05", DateTime::utc(987, 3, 5)},
      {"2025-03-05-x", DateTime::utc(2025, 3, 5)},
      {"2025-+3-05", DateTime::utc(2025, 3, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DateTime day = parseCalendarDate(c.text);
    EXPECT_TRUE(day.isUtc());
    EXPECT_EQ(day, c.day);
  }
  // Well-formed text with a four-digit year survives parse and format unchanged.
  for (const char* text : {"2025-03-05", "1970-01-01", "0001-01-01", "9999-12-31"}) {
    EXPECT_EQ(formatCalendarDate(parseCalendarDate(text)), text);
  }
}

TEST(CalendarDate, BadTextRaises) {
  enum Kind { format, index, range };
  struct Case {
    const char* text;
    Kind kind;
  };
  // IndexError means fewer than three parts were found. FormatError means a part read before that
  // point is not a plain decimal number: it is empty, has spaces, hex, a time suffix or too many
  // digits. std::range_error means the numbers parsed but make no representable date.
  const Case cases[] = {
      {"2025-01", index},
      {"2025", index},
      // Parts are read in order: a bad part before the missing one is a format error.
      {"", format},
      {"2025-x", format},
      {"-2025-01-01", format},
      {"2025--01-01", format},
      {"2025-01-", format},
      {"2025-01-05T10:00", format},
      {"2025-01- 5", format},
      {"2025-0x1-05", format},
      {"2025-01-99999999999999999999", format},
      {"99999999999-01-01", range},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    switch (c.kind) {
      case format:
        EXPECT_THROW(parseCalendarDate(c.text), FormatError);
        break;
      case index:
        EXPECT_THROW(parseCalendarDate(c.text), IndexError);
        break;
      case range:
        EXPECT_THROW(parseCalendarDate(c.text), std::range_error);
        break;
    }
  }
}

// calendarDateOf returns the local day as a UTC midnight. minutesOfDay drops seconds, so 23:45:59
// gives 23*60+45 = 1425, and a minute argument of 570 reads back as 570.
TEST(CalendarDate, CalendarDateOfKeepsTheLocalDayAndMinutesOfDayDropSeconds) {
  const DateTime lateEvening = DateTime::local(2025, 3, 5, 23, 45, 59);
  EXPECT_EQ(calendarDateOf(lateEvening), DateTime::utc(2025, 3, 5));
  EXPECT_EQ(calendarDateOf(DateTime::local(2025, 3, 5, 0, 15)), DateTime::utc(2025, 3, 5));
  EXPECT_EQ(calendarDateOf(DateTime::utc(2025, 3, 5, 23, 59)), DateTime::utc(2025, 3, 5));
  EXPECT_EQ(minutesOfDay(lateEvening), 23 * 60 + 45);
  EXPECT_EQ(minutesOfDay(DateTime::local(2025, 3, 5)), 0);
  EXPECT_EQ(minutesOfDay(DateTime::local(2025, 3, 5, 0, 570)), 570);
}

TEST(RepeatDaysText, EncodesCompactlyAndNeverAsAnEmptyArray) {
  // Both nullopt and an empty list encode to nullopt, so "[]" is never written.
  EXPECT_EQ(encodeRepeatDays(std::nullopt), std::nullopt);
  EXPECT_EQ(encodeRepeatDays(std::vector<int64_t>{}), std::nullopt);
  EXPECT_EQ(encodeRepeatDays(std::vector<int64_t>{1, 3, 5}), "[1,3,5]");
  EXPECT_EQ(decodeRepeatDays(std::nullopt), std::vector<int64_t>{});
  // Order is kept as given, with no sorting, and the int64 minimum survives the round trip.
  for (const std::vector<int64_t>& days :
       {std::vector<int64_t>{5, 1, 3}, {31}, {-2, 0, 40}, {std::numeric_limits<int64_t>::min()}}) {
    EXPECT_EQ(decodeRepeatDays(encodeRepeatDays(days)), days);
  }
  // Decoding tolerates whitespace around brackets and commas, and "[]" still decodes to an empty
  // list.
  EXPECT_EQ(decodeRepeatDays(" [ 7 , 1 ] "), (std::vector<int64_t>{7, 1}));
  EXPECT_EQ(decodeRepeatDays("[]"), std::vector<int64_t>{});
}

TEST(RepeatDaysText, BadTextRaises) {
  // Only an array of integers that fit int64 is accepted. Floats (even 1.0), exponents, strings,
  // booleans, null, nested arrays, bare values and one past the int64 maximum all raise
  // FormatError.
  for (const char* text : {"", "   ", "[1,", "{}", "3", "null", "\"[1]\"", "[1.0]", "[1.5]", "[\"1\"]",
                           "[true]", "[null]", "[[1]]", "[1e2]", "[9223372036854775808]"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(decodeRepeatDays(std::string(text)), FormatError);
  }
}

}  // namespace
}  // namespace kelvara
