/*
 * Tests the text forms in which the timer's state is stored. formatTimerEndAt writes the end
 * instant as local ISO date and time, and parseTimerEndAt reads back the forms it writes along
 * with other ISO forms, rejecting malformed text with nullopt. timerKeyEntries gives the eight
 * settings entries for a state in a fixed order, and the last of them depends on the status.
 */
#include "app/features/timer/timer_keys.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::localInstant;
using testing::utcInstant;

TEST(TimerKeys, EndAtIsLocalTimeWithMillisecondsAndMicrosecondsWhenSet) {
  const Instant ten = localInstant(2025, 3, 14, 10, 0, 0);
  // Milliseconds are always written with three digits; six digits are written when there is a part
  // below one millisecond. The year is padded to four digits.
  EXPECT_EQ(formatTimerEndAt(ten), "2025-03-14T10:00:00.000");
  EXPECT_EQ(formatTimerEndAt(ten + 123us), "2025-03-14T10:00:00.000123");
  EXPECT_EQ(formatTimerEndAt(ten + 45s + 678ms), "2025-03-14T10:00:45.678");
  EXPECT_EQ(formatTimerEndAt(ten + 45s + 678901us), "2025-03-14T10:00:45.678901");
  EXPECT_EQ(formatTimerEndAt(localInstant(987, 1, 2, 3, 4, 5)), "0987-01-02T03:04:05.000");
}

TEST(TimerKeys, EndAtReadsBackWhatIsWritten) {
  for (Instant t : {localInstant(2025, 3, 14, 10, 0, 0) + 123us, localInstant(2025, 12, 31, 23, 59, 59) + 999999us,
                    localInstant(2025, 3, 30, 12, 0, 0), localInstant(2025, 11, 2, 12, 0, 0) + 1ms}) {
    // Each value is formatted and then parsed, and must come back as the same instant, down to the
    // microsecond.
    EXPECT_EQ(parseTimerEndAt(formatTimerEndAt(t)), t) << formatTimerEndAt(t);
  }
}

// Text with no zone is local time. Z or an offset makes it UTC minus the offset, so 10:00+08:00 is
// 02:00 UTC and 10:00-0530 is 15:30 UTC.
TEST(TimerKeys, EndAtParsesIsoDateTimeForms) {
  const Instant ten = localInstant(2025, 3, 14, 10, 0, 0);
  const struct {
    const char* text;
    Instant expected;
  } cases[] = {
      {"2025-03-14T10:00:00.000", ten},
      {"2025-03-14 10:00:00", ten},
      {"2025-03-14T10:00", ten},
      {"2025-03-14T10", ten},
      {"20250314T100000", ten},
      {"2025-03-14t10:00:00,5", ten + 500ms},
      {"2025-03-14T10:00:00.1234567", ten + 123456us},
      {"2025-03-14", localInstant(2025, 3, 14)},
      {"2025-03-14T10:00:00Z", utcInstant(2025, 3, 14, 10, 0, 0)},
      {"2025-03-14T10:00:00.250z", utcInstant(2025, 3, 14, 10, 0, 0) + 250ms},
      {"2025-03-14T10:00:00+08:00", utcInstant(2025, 3, 14, 2, 0, 0)},
      {"2025-03-14T10:00:00-0530", utcInstant(2025, 3, 14, 15, 30, 0)},
      {"2025-03-14T10:00:00 +01", utcInstant(2025, 3, 14, 9, 0, 0)},
      {"2025-02-30T00:00:00", localInstant(2025, 3, 2)},  // rolled over like the calendar
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseTimerEndAt(c.text), c.expected) << c.text;
  }
}

TEST(TimerKeys, MalformedEndAtDoesNotParse) {
  // Rejected: leading or trailing spaces, one-digit months or hours, a separator with nothing
  // after it, a seven-digit year, and basic and extended forms mixed.
  for (const char* text : {"", "abc", "2025-03-14T", "2025-3-14", "25-03-14",
                           "2025-03-14T10:", "2025-03-14T10:00:", "2025-03-14T10:00:00.", "2025-03-14T10:00:00.000X",
                           "2025-03-14T10:00:00+", "2025-03-14T1:00", " 2025-03-14", "2025-03-14T10:00:00Z ",
                           "2025-03-14T10:00:00 ", "9999999-01-01", "2025-0314"}) {
    EXPECT_EQ(parseTimerEndAt(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(TimerKeys, EntriesOfAStateInTheOrderTheyAreWritten) {
  const Instant now = localInstant(2025, 3, 14, 10, 0, 0);
  TimerState idle;
  idle.phase = TimerPhase::longRest;
  idle.totalSeconds = idle.remainingSeconds = 900;
  idle.completedWorkCount = 12;
  idle.pendingAttributionSessionId = "s9";
  // Idle state: absent ids are written as empty strings, and the last entry is the seconds left.
  EXPECT_EQ(timerKeyEntries(idle, std::nullopt, now), (SettingsEntries{{"timer_phase", "longRest"},
                                                                       {"timer_status", "idle"},
                                                                       {"timer_totalSeconds", "900"},
                                                                       {"timer_completedWorkCount", "12"},
                                                                       {"timer_activeSessionId", ""},
                                                                       {"timer_activeTaskId", ""},
                                                                       {"timer_pendingAttributionSessionId", "s9"},
                                                                       {"timer_remainingSeconds", "900"}}));

  TimerState running;
  running.status = TimerStatus::running;
  running.totalSeconds = 1500;
  running.remainingSeconds = 1499;
  running.activeSessionId = "s1";
  running.activeTaskId = "todo";
  const SettingsEntries withEnd = timerKeyEntries(running, now + 1499s + 250ms, now);
  ASSERT_EQ(withEnd.size(), 8u);
  EXPECT_EQ(withEnd[1], (std::pair<std::string, std::string>{"timer_status", "running"}));
  EXPECT_EQ(withEnd[4].second, "s1");
  EXPECT_EQ(withEnd[5].second, "todo");
  // A running state's last entry is its end instant, the one passed in: 10:00 + 1499.25 s is
  // 10:24:59.250.
  EXPECT_EQ(withEnd[7], (std::pair<std::string, std::string>{"timer_endAt", "2025-03-14T10:24:59.250"}));
  // Without an end instant: now plus the seconds left.
  EXPECT_EQ(timerKeyEntries(running, std::nullopt, now)[7].second, "2025-03-14T10:24:59.000");

  TimerState paused = running;
  paused.status = TimerStatus::paused;
  // Paused writes the seconds left in that last slot, as idle does.
  EXPECT_EQ(timerKeyEntries(paused, std::nullopt, now)[7],
            (std::pair<std::string, std::string>{"timer_remainingSeconds", "1499"}));
}

}  // namespace
}  // namespace kelvara
