/*
 * Tests TimerState as a value: copyWith replaces only the fields it is given and honours clear
 * flags, equality compares every field, displayTime formats minutes and seconds, and phase and
 * status names round-trip through their text forms.
 */
#include "app/features/timer/timer_state.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

// Every field is set away from its default, so a field that copyWith drops or equality ignores
// shows up as a mismatch.
TimerState sample() {
  TimerState s;
  s.phase = TimerPhase::rest;
  s.status = TimerStatus::paused;
  s.totalSeconds = 300;
  s.remainingSeconds = 120;
  s.activeSessionId = "session";
  s.activeTaskId = "todo";
  s.completedWorkCount = 7;
  s.pendingAttributionSessionId = "pending";
  s.breakEndedTick = 2;
  return s;
}

TEST(TimerState, CopyWithKeepsWhatIsNotGiven) {
  // Empty options give a copy equal to the original.
  EXPECT_EQ(sample().copyWith({}), sample());

  const TimerState changed =
      sample().copyWith({.phase = TimerPhase::longRest, .remainingSeconds = 5, .activeTaskId = "other"});
  TimerState expected = sample();
  expected.phase = TimerPhase::longRest;
  expected.remainingSeconds = 5;
  expected.activeTaskId = "other";
  EXPECT_EQ(changed, expected);
}

// A clear flag wins over a value given for the same field in the same call. Each flag clears only
// its own field, so completedWorkCount and the other optionals stay as they were.
TEST(TimerState, ClearFlagsWinOverGivenValues) {
  const TimerState cleared = sample().copyWith({.activeSessionId = "given",
                                                .activeTaskId = "given",
                                                .pendingAttributionSessionId = "given",
                                                .clearSession = true,
                                                .clearTask = true,
                                                .clearAttribution = true});
  EXPECT_EQ(cleared.activeSessionId, std::nullopt);
  EXPECT_EQ(cleared.activeTaskId, std::nullopt);
  EXPECT_EQ(cleared.pendingAttributionSessionId, std::nullopt);
  EXPECT_EQ(cleared.completedWorkCount, 7);

  const TimerState onlySession = sample().copyWith({.clearSession = true});
  EXPECT_EQ(onlySession.activeTaskId, "todo");
  EXPECT_EQ(onlySession.pendingAttributionSessionId, "pending");
}

TEST(TimerState, EqualityLooksAtEveryField) {
  TimerState other = sample();
  other.breakEndedTick = 3;
  EXPECT_NE(other, sample());
  other = sample();
  other.activeTaskId.reset();
  EXPECT_NE(other, sample());
}

// Minutes are not capped at 59 (6000 s shows 100:00). Both parts are zero-padded to two digits, so
// 61 shows 01:01 and 0 shows 00:00.
TEST(TimerState, DisplayTimeShowsMinutesAndSeconds) {
  const struct {
    int64_t seconds;
    const char* shown;
  } cases[] = {{1500, "25:00"}, {59, "00:59"}, {6000, "100:00"}, {0, "00:00"}, {61, "01:01"}, {600, "10:00"}};
  for (const auto& c : cases) {
    TimerState s;
    s.remainingSeconds = c.seconds;
    EXPECT_EQ(s.displayTime(), c.shown) << c.seconds;
  }
}

// Names round-trip for every value. Lookup is exact and case-sensitive, so "longrest", "Running"
// and the empty string all give nullopt.
TEST(TimerState, PhaseAndStatusNamesAreTheStoredTexts) {
  for (TimerPhase phase : {TimerPhase::work, TimerPhase::rest, TimerPhase::longRest}) {
    EXPECT_EQ(timerPhaseNamed(timerPhaseName(phase)), phase);
  }
  for (TimerStatus status : {TimerStatus::idle, TimerStatus::running, TimerStatus::paused}) {
    EXPECT_EQ(timerStatusNamed(timerStatusName(status)), status);
  }
  EXPECT_EQ(timerPhaseName(TimerPhase::longRest), "longRest");
  EXPECT_EQ(timerPhaseNamed("longrest"), std::nullopt);
  EXPECT_EQ(timerPhaseNamed(""), std::nullopt);
  EXPECT_EQ(timerStatusNamed("Running"), std::nullopt);
}

}  // namespace
}  // namespace kelvara
