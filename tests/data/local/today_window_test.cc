/*
 * Checks which pomodoro sessions count as today's completed work. The window runs from local
 * midnight, inclusive, to the next local midnight, exclusive, including on daylight-saving days.
 * Only completed, live work sessions of the asked owner count. A last test checks the local-time
 * text form of an instant.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/data/local/pomodoro_dao.h"
#include "app/data/local/task_row.h"
#include "tests/data/models/models_test_support.h"
#include "tests/support/store_fixture.h"

namespace kelvara {
namespace {

using testing::localInstant;
using testing::ScopedEnv;
using testing::StoreTest;

class TodayWindowTest : public StoreTest {
 public:
  // Stores a completed 25-minute work session that starts, and is stamped, at the given instant.
  void addWork(const std::string& id, Instant startedAt) {
    await(sessions.upsert(
        PomodoroSessionsCompanion::insert(id, "work", startedAt, 25, "completed", startedAt, startedAt)));
  }
  PomodoroDao sessions{db(), time};
};

// Ordinary days and both kinds of daylight-saving day in the zones CTest runs us under, and
// days whose clocks go back at midnight, so that 23:00-24:00 comes twice.
TEST_F(TodayWindowTest, TodayIsLocalMidnightToTheNextLocalMidnight) {
  struct Day {
    const char* zone;  // none: the zone CTest sets
    int year, month, day;
  } days[] = {{nullptr, 2025, 3, 5},           {nullptr, 2025, 3, 9},         {nullptr, 2025, 3, 30},
              {nullptr, 2025, 10, 26},         {nullptr, 2025, 11, 2},        {nullptr, 2024, 12, 31},
              {"America/Santiago", 2025, 4, 5}, {"Africa/Cairo", 2025, 10, 30}, {"Asia/Beirut", 2024, 10, 26}};
  int n = 0;
  for (const auto& d : days) {
    SCOPED_TRACE(std::string(d.zone ? d.zone : "") + " " + std::to_string(d.year) + "-" + std::to_string(d.month) +
                 "-" + std::to_string(d.day));
    std::optional<ScopedEnv> tz;
    if (d.zone) tz.emplace("TZ", d.zone);
    const Instant midnight = localInstant(d.year, d.month, d.day);
    // Taken from the next calendar day rather than as midnight plus 24 hours, so a 23- or 25-hour
    // day keeps its real length.
    const Instant end = localInstant(d.year, d.month, d.day + 1);
    const std::string tag = std::to_string(n++);
    addWork("at-midnight-" + tag, midnight);
    addWork("last-hour-" + tag, end - std::chrono::minutes(30));
    addWork("last-second-" + tag, end - std::chrono::seconds(1));
    // Of the five sessions, only the one at midnight, the one in the last half hour and the one in
    // the last second fall inside the window, hence 3. The one at the end and the one a second
    // before midnight lie outside.
    addWork("at-end-" + tag, end);
    addWork("before-" + tag, midnight - std::chrono::seconds(1));
    // The count must not depend on when in the day it is asked: midday, midnight itself, or ten
    // minutes before the end.
    time.setNow(localInstant(d.year, d.month, d.day, 13, 30));
    EXPECT_EQ(await(sessions.countCompletedWorkToday(std::nullopt)), 3);
    time.setNow(midnight);
    EXPECT_EQ(await(sessions.countCompletedWorkToday(std::nullopt)), 3);
    time.setNow(end - std::chrono::minutes(10));
    EXPECT_EQ(await(sessions.countCompletedWorkToday(std::nullopt)), 3);
    // Cleared so that each day's sessions are counted on their own.
    exec("DELETE FROM pomodoro_sessions");
  }
}

TEST_F(TodayWindowTest, CountsOnlyLiveCompletedWorkOfTheOwner) {
  const Instant noon = localInstant(2025, 3, 5, 12);
  time.setNow(noon);
  addWork("mine", noon);
  await(sessions.upsert(PomodoroSessionsCompanion::insert("break", "break", noon, 5, "completed", noon, noon)));
  await(sessions.upsert(PomodoroSessionsCompanion::insert("theirs", "work", noon, 25, "completed", noon, noon,
                                                          {.userId = "u1"})));
  await(sessions.upsert(PomodoroSessionsCompanion::insert("running", "work", noon, 25, "running", noon, noon)));
  // Only 'mine' is a completed work session without an owner. The break, the other user's session
  // and the running one are left out.
  EXPECT_EQ(await(sessions.countCompletedWorkToday(std::nullopt)), 1);
  EXPECT_EQ(await(sessions.countCompletedWorkToday("u1")), 1);
  // A soft-deleted session no longer counts.
  await(sessions.softDeleteMany({"mine"}));
  EXPECT_EQ(await(sessions.countCompletedWorkToday(std::nullopt)), 0);
}

TEST(StoredInstants, PrintInLocalTime) {
  const Instant t = localInstant(2025, 7, 1, 9, 30, 5) + std::chrono::milliseconds(250);
  // Local wall-clock time with milliseconds.
  EXPECT_EQ(formatLocalInstant(t), "2025-07-01 09:30:05.250");
}

}  // namespace
}  // namespace kelvara
