// Each fixture file, upgraded by opening it, checked row by row against what its steps make
// of it: recounted attributions, marked and converted templates, snapped days, series.
#include <gtest/gtest.h>

#include "tests/data/local/upgrades/upgrade_test.h"

namespace kelvara {
namespace {

using testing::localSeconds;
using testing::kUpgradeTime;

class VersionUpgrade : public testing::UpgradeTest {};

constexpr const char* kSeriesColumns =
    "SELECT id, user_id, title, notes, estimated_pomodoros, tags, repeat_type, repeat_days, due_time, "
    "reminder_days_before, reminder_time, ends_on, max_count, ended_at, created_at, updated_at, deleted_at, "
    "synced_at FROM task_series ORDER BY rowid";

TEST_F(VersionUpgrade, FromVersion1EverySessionLinkBecomesAnAttributionAndCountsFollow) {
  build({"v1.sql"});
  openAndUpgrade();
  // Abandoned and soft-deleted sessions count as well; each attribution is live and awaits upload.
  EXPECT_TRUE(rowsAre("SELECT * FROM session_attributions ORDER BY session_id",
                      {
                          {"s1", "write", 1700001000, 1700002500, nullptr, nullptr, nullptr},
                          {"s2", "write", 1700003000, 1700003600, nullptr, nullptr, nullptr},
                          {"s3", "write", 1700004000, 1700005600, nullptr, nullptr, nullptr},
                          {"s4", "read", 1700007000, 1700008500, "u1", nullptr, nullptr},
                      }));
  // Every column in its new place; only the todo whose count changed is stamped and marked for upload.
  EXPECT_TRUE(rowsAre("SELECT * FROM tasks ORDER BY id",
                      {
                          {"old", "Old errand", nullptr, 1, 0, 0, nullptr, 0, 3000, 1700000020, 1700000120, nullptr,
                           1700000500, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
                          {"read", "Read a book", nullptr, nullptr, 1, 1, 1700050000, 0, 2000, 1700000010, 1700000110,
                           "u1", nullptr, 1700000210, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr},
                          {"write", "Write the report", "first draft", 4, 3, 0, nullptr, 1, 1000, 1700000000,
                           kUpgradeTime, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr},
                      }));
  EXPECT_EQ(countRows("task_series"), 0);
  EXPECT_EQ(countRows("profiles"), 0);
}

TEST_F(VersionUpgrade, FromVersion5RepeatingTodosBecomeSeriesAfterTheDaysAreSnapped) {
  build({"v5.sql"});
  openAndUpgrade();
  // The completed weekly todo became the template: the series keeps its id, owner, rule and
  // limits, and takes title and timing from its open repetition (due 08:15, reminded the
  // evening before at 21:00).
  EXPECT_TRUE(rowsAre(kSeriesColumns,
                      {
                          {"water", "u1", "Water the plants (balcony)", "balcony", 2, nullptr, "weekly", "[1,3]", 495,
                           1, 1260, "2024-12-31", 10, nullptr, 1709000000, kUpgradeTime, nullptr, nullptr},
                          {"gym", nullptr, "Go to the gym", nullptr, nullptr, nullptr, "daily", nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, localSeconds(2024, 3, 6, 12, 0), kUpgradeTime,
                           nullptr, nullptr},
                      }));
  EXPECT_TRUE(rowsAre("SELECT id, parent_id, series_id, occurrence_date, due_date, due_time, reminder_at, deleted_at, "
                      "completed_pomodoros, updated_at FROM tasks ORDER BY id",
                      {
                          {"call", nullptr, nullptr, nullptr, "2024-03-10", 845, localSeconds(2024, 3, 10, 13, 50),
                           nullptr, 1, kUpgradeTime},
                          {"call-prep", "call", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1709100130},
                          {"gym", nullptr, "gym", "2024-03-06", nullptr, nullptr, nullptr, nullptr, 0, 1709700100},
                          {"once", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1709100120},
                          {"pay", nullptr, nullptr, nullptr, "2024-03-11", nullptr, nullptr, nullptr, 0, 1709100110},
                          {"water", nullptr, nullptr, nullptr, "2024-03-03", nullptr, nullptr, kUpgradeTime, 0,
                           1709000100},
                          {"water-0304", nullptr, "water", "2024-03-04", "2024-03-04", nullptr, nullptr, nullptr, 0,
                           1709500100},
                          {"water-0305", nullptr, "water", "2024-03-05", "2024-03-05", 495,
                           localSeconds(2024, 3, 4, 21, 0), nullptr, 0, 1709600100},
                      }));
  EXPECT_TRUE(rowsAre("SELECT session_id, task_id FROM session_attributions", {{"s-call", "call"}}));
}

TEST_F(VersionUpgrade, FromVersion7ProfilesAreCreatedWithEveryColumn) {
  build({"v7.sql"});
  openAndUpgrade();
  EXPECT_TRUE(rowsAre("SELECT name FROM pragma_table_info('profiles') ORDER BY cid",
                      {{"user_id"}, {"nickname"}, {"country"}, {"nickname_updated_at"}, {"anonymous_in_leaderboard"},
                       {"created_at"}, {"updated_at"}, {"deleted_at"}, {"synced_at"}}));
  EXPECT_TRUE(rowsAre("SELECT id, tags, due_date, due_time, completed_pomodoros, updated_at, synced_at FROM tasks",
                      {{"clean", "home,weekend", "2024-03-09", 1110, 1, 1709000100, 1709000200}}));
  EXPECT_TRUE(rowsAre("SELECT session_id, task_id, user_id FROM session_attributions", {{"s-clean", "clean", "u1"}}));
}

TEST_F(VersionUpgrade, FromVersion10ProfilesGainTheLeaderboardFlagAndOrphanedRepetitionsFormASeries) {
  build({"v10.sql"});
  openAndUpgrade();
  EXPECT_TRUE(rowsAre("SELECT user_id, nickname, country, anonymous_in_leaderboard FROM profiles",
                      {{"u1", "Ada", "CN", 0}}));
  // Added to the existing table, the flag comes last there.
  EXPECT_TRUE(rowsAre("SELECT cid FROM pragma_table_info('profiles') WHERE name = 'anonymous_in_leaderboard'", {{8}}));

  // "stretch": every repetition done or deleted, so the series has ended; its rule still
  // repeats, so both repetitions are linked. "gone": the repeated todo is missing, the first
  // repetition read is the base (owner, rule, creation), the earlier open one the current.
  EXPECT_TRUE(rowsAre(kSeriesColumns,
                      {
                          {"stretch", "u1", "Stretch", nullptr, nullptr, "health", "daily", nullptr, nullptr, nullptr,
                           nullptr, nullptr, 30, kUpgradeTime, 1710000000, kUpgradeTime, nullptr, nullptr},
                          {"gone", "u2", "Team sync (moved)", nullptr, nullptr, "work", "weekly", "[2]", nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, 1712000000, kUpgradeTime, nullptr, nullptr},
                      }));
  EXPECT_TRUE(rowsAre("SELECT id, series_id, occurrence_date, deleted_at, completed_pomodoros, updated_at, "
                      "last_reminded_at FROM tasks ORDER BY id",
                      {
                          {"gone-a", "gone", "2024-04-09", nullptr, 0, kUpgradeTime, nullptr},
                          {"gone-b", "gone", "2024-04-02", nullptr, 0, 1712100100, 1712050000},
                          {"stretch", nullptr, nullptr, kUpgradeTime, 0, 1710000100, nullptr},
                          {"stretch-1", "stretch", "2024-04-02", nullptr, 1, 1711000100, nullptr},
                          {"stretch-2", "stretch", "2024-04-03", 1712200000, 0, 1711000110, nullptr},
                      }));
}

TEST_F(VersionUpgrade, FromVersion13ASessionOnATodoAndItsLiveSubTodoKeepsOnlyTheSubTodo) {
  build({"v13.sql"});
  openAndUpgrade();
  EXPECT_TRUE(rowsAre("SELECT anonymous_in_leaderboard FROM profiles", {{0}}));
  EXPECT_TRUE(rowsAre("SELECT session_id, task_id, updated_at, deleted_at, synced_at FROM session_attributions "
                      "ORDER BY session_id, task_id",
                      {
                          {"s1", "c1", 1709101500, nullptr, 1709101600},
                          {"s1", "p1", kUpgradeTime, kUpgradeTime, nullptr},
                          {"s2", "c2", 1709103500, nullptr, 1709103600},
                          {"s2", "p2", 1709103500, nullptr, 1709103600},
                          {"s3", "c3", 1709105500, 1709105700, 1709105800},
                          {"s3", "p3", 1709105500, nullptr, 1709105600},
                      }));
  EXPECT_TRUE(rowsAre("SELECT id, completed_pomodoros, updated_at, synced_at FROM tasks WHERE id GLOB '[pc][0-9]' "
                      "ORDER BY id",
                      {
                          {"c1", 1, 1709000131, 1709000231},
                          {"c2", 1, 1709000133, 1709000233},
                          {"c3", 0, 1709000135, 1709000235},
                          {"p1", 0, kUpgradeTime, nullptr},
                          {"p2", 1, 1709000132, 1709000232},
                          {"p3", 1, 1709000134, 1709000234},
                      }));

  // The deleted template's series carries its deletion; rule, title and timing come from the
  // earliest open repetition, whole-day and reminded at 20:00 the day before.
  EXPECT_TRUE(rowsAre(kSeriesColumns, {{"read", "u1", "Read 20 pages", nullptr, nullptr, "books", "weekly", "[2]",
                                        nullptr, 1, 1200, nullptr, nullptr, nullptr, 1709000000, kUpgradeTime,
                                        1709800000, nullptr}}));
  // Snapped days keep their UTC day in every time zone.
  EXPECT_TRUE(rowsAre("SELECT id, series_id, occurrence_date, due_date, due_time, deleted_at FROM tasks "
                      "WHERE id IN ('read', 'read-0305', 'read-0312', 'tax') ORDER BY id",
                      {
                          {"read", nullptr, nullptr, nullptr, nullptr, 1709800000},
                          {"read-0305", "read", "2024-03-05", "2024-03-05", nullptr, nullptr},
                          {"read-0312", "read", "2024-03-12", "2024-03-12", nullptr, nullptr},
                          {"tax", nullptr, nullptr, "2024-04-01", nullptr, nullptr},
                      }));
}

TEST_F(VersionUpgrade, FromVersion15OnlyTheSeriesStepRuns) {
  build({"v15_schema.sql", "v15_rows.sql"});
  openAndUpgrade();
  // No earlier step ran again: no attribution copied, no recount, the late whole-day deadline not snapped.
  EXPECT_EQ(countRows("session_attributions"), 0);
  EXPECT_TRUE(rowsAre("SELECT anonymous_in_leaderboard FROM profiles", {{1}}));

  EXPECT_TRUE(rowsAre(kSeriesColumns,
                      {
                          {"tidy", nullptr, "Tidy up", nullptr, nullptr, nullptr, "daily", nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, kUpgradeTime, 1715000040, kUpgradeTime, nullptr, nullptr},
                          {"yoga", nullptr, "Yoga class", nullptr, nullptr, nullptr, "monthly", "[1]", 450, nullptr,
                           nullptr, nullptr, nullptr, nullptr, localSeconds(2024, 5, 1, 8, 0), kUpgradeTime, nullptr,
                           nullptr},
                          {"journal", nullptr, "Write the journal", nullptr, nullptr, nullptr, "daily", nullptr, 1260,
                           0, 1245, nullptr, nullptr, nullptr, 1715000030, kUpgradeTime, nullptr, nullptr},
                          // Read through SQLite's conversions: bytes as text, words as 0; a malformed
                          // configuration only loses its days.
                          {"odd", nullptr, "Odd one", nullptr, nullptr, nullptr, "weekly", nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, 0, kUpgradeTime, nullptr, nullptr},
                      }));
  EXPECT_TRUE(rowsAre("SELECT id, series_id, occurrence_date, due_date, due_time, deleted_at, completed_pomodoros, "
                      "updated_at FROM tasks ORDER BY id",
                      {
                          {"journal", "journal", "2024-05-12", "2024-05-12", 1260, nullptr, 0, 1715000130},
                          {"lone", nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1715000120},
                          {"odd", "odd", "2024-05-10", "2024-05-10", nullptr, nullptr, 0, 1715000150},
                          {"plain", nullptr, nullptr, "2024-05-10", nullptr, nullptr, 5, 1715000100},
                          {"tidy", nullptr, nullptr, nullptr, nullptr, kUpgradeTime, 0, 1715000140},
                          // Without a rule only the completed repetition joins the ended series.
                          {"tidy-1", "tidy", "2024-05-01", nullptr, nullptr, nullptr, 0, 1714500100},
                          {"tidy-2", nullptr, nullptr, nullptr, nullptr, 1714700000, 0, 1714500110},
                          {"timed", nullptr, nullptr, "2024-05-11", 845, nullptr, 0, 1715000110},
                          // The completed todo still repeated is listed on the day it was done, as its deadline
                          // lies after the first repetition's day.
                          {"yoga", "yoga", "2024-05-20", "2024-05-20", nullptr, nullptr, 0, 1715000300},
                          {"yoga-0601", "yoga", "2024-06-01", "2024-06-01", 450, nullptr, 0, 1716000100},
                          {"yoga-mat", nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1716000110},
                      }));
}

}  // namespace
}  // namespace kelvara
