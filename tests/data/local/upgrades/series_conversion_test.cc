// The conversion of old repeating todos, case by case, on files at version 15 (so it is the
// only step that runs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/data/local/upgrades/upgrade_test.h"

namespace kelvara {
namespace {

using testing::ExpectedCell;
using testing::ExpectedRow;
using testing::localSeconds;

class SeriesConversion : public testing::UpgradeTest {
 protected:
  // Builds a version-15 file from the schema script plus the given inserts, then opens it so the
  // upgrade runs on those rows.
  void upgradeWith(const std::string& rowsSql) {
    build({"v15_schema.sql"}, rowsSql);
    openAndUpgrade();
  }
};

// Each case is one old task row. All of them go into one file, so a single upgrade converts them
// together.
TEST_F(SeriesConversion, DeadlinesBecomeCalendarDaysAndTimesOfDay) {
  struct Case {
    const char* id;
    std::string deadline;  // SQL value
    // The old date-only flag: 1 marks a whole-day deadline, which converts to a date without a
    // time of day.
    int dateOnly;
    ExpectedCell dueDate;
    ExpectedCell dueTime;
  };
  // For the timed case the time of day is stored as minutes after midnight: 14 * 60 + 5 = 845.
  const std::vector<Case> cases = {
      // 00:00 UTC of a day (a multiple of 86400) is that day in every time zone.
      {"snapped", "1709596800", 1, "2024-03-05", nullptr},
      // Any other whole-day value is read as an instant, on its local day.
      {"late-evening", std::to_string(localSeconds(2024, 3, 5, 23, 30)), 1, "2024-03-05", nullptr},
      {"early-morning", std::to_string(localSeconds(2024, 3, 5, 0, 30)), 1, "2024-03-05", nullptr},
      {"timed", std::to_string(localSeconds(2024, 3, 5, 14, 5)), 0, "2024-03-05", 845},
      {"none", "NULL", 0, nullptr, nullptr},
      // Seconds beyond any calendar date cannot be a deadline; the row converts without one.
      {"beyond", "9000000000000000000", 0, nullptr, nullptr},
  };
  std::string sql;
  std::vector<ExpectedRow> expected;
  for (const auto& c : cases) {
    // The deadline text is pasted in unquoted, so "NULL" becomes an SQL NULL and the numbers
    // become integer literals.
    sql += "INSERT INTO tasks (id, title, created_at, updated_at, deadline, deadline_is_date_only) VALUES ('" +
           std::string(c.id) + "', 't', 1, 1, " + c.deadline + ", " + std::to_string(c.dateOnly) + ");";
    // None of these rows repeats, so each is expected with no series id and no occurrence date.
    expected.push_back({c.id, c.dueDate, c.dueTime, nullptr, nullptr});
  }
  upgradeWith(sql);
  // Rows come back in insertion order, so the expected list follows the order of the cases.
  EXPECT_TRUE(rowsAre("SELECT id, due_date, due_time, series_id, occurrence_date FROM tasks ORDER BY rowid", expected));
  // Without repeat settings, no series rows are created.
  EXPECT_EQ(countRows("task_series"), 0);
}

TEST_F(SeriesConversion, RepeatDaysComeFromTheConfigurationsDaysList) {
  struct Case {
    const char* config;  // SQL value
    ExpectedCell repeatDays;
    // Whether this configuration is counted in the single warning line checked below.
    bool malformed;
  };
  const std::vector<Case> cases = {
      {R"('{"days":[1,3]}')", "[1,3]", false},
      {R"('{"days":[5,1]}')", "[5,1]", false},  // in the stored order
      {R"('{"days":[]}')", nullptr, false},
      {R"('{}')", nullptr, false},
      {R"('{"days":null}')", nullptr, false},
      {"''", nullptr, false},
      {"NULL", nullptr, false},
      {"'x'", nullptr, true},  // not JSON
      // Malformed beyond that: converted without days rather than stopping the upgrade.
      {"'[1,2]'", nullptr, true},
      {R"('"days"')", nullptr, true},
      {R"('{"days":"x"}')", nullptr, true},
      {R"('{"days":[1.5]}')", nullptr, true},
      {R"('{"days":[1,"2"]}')", nullptr, true},
      {R"('{"days":[99999999999999999999]}')", nullptr, true},
  };
  std::string sql;
  std::vector<ExpectedRow> expected;
  int malformed = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Ids run from r10 up, all with two digits, so the text sort of ORDER BY id keeps the order of
    // the cases.
    const std::string id = "r" + std::to_string(10 + i);
    sql += "INSERT INTO tasks (id, title, created_at, updated_at, repeat_type, repeat_config) VALUES ('" + id +
           "', 't', 1, 1, 'weekly', " + cases[i].config + ");";
    // Each repeating row becomes a series keyed by its old task id and keeping its repeat type.
    expected.push_back({id, "weekly", cases[i].repeatDays});
    malformed += cases[i].malformed ? 1 : 0;
  }
  ::testing::internal::CaptureStderr();
  upgradeWith(sql);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(rowsAre("SELECT id, repeat_type, repeat_days FROM task_series ORDER BY id", expected));

  // One line for the whole conversion.
  const std::string line = "Converting repeating todos into series: " + std::to_string(malformed) +
                           " malformed repeat configuration(s) were converted without repeat days.";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  // The first and last positions coincide only if the message appears exactly once.
  EXPECT_EQ(log.find("Converting repeating todos"), log.rfind("Converting repeating todos")) << log;
}

TEST_F(SeriesConversion, OfOpenRepetitionsOnTheSameDayTheFirstReadIsCurrent) {
  // Both copies belong to pattern k and share an instance day. 'b' is inserted first and is read
  // first, so the series takes its title while keeping the pattern's repeat type and creation
  // time.
  upgradeWith(
      "INSERT INTO tasks (id, title, created_at, updated_at, repeat_template_id, repeat_instance_date) VALUES "
      "('b', 'Second copy', 2, 2, 'k', 1709596800), ('a', 'First copy', 1, 1, 'k', 1709596800);"
      "INSERT INTO tasks (id, title, created_at, updated_at, repeat_type, is_completed, is_template) VALUES "
      "('k', 'Pattern', 0, 0, 'daily', 1, 1);");
  EXPECT_TRUE(
      rowsAre("SELECT id, title, repeat_type, created_at FROM task_series", {{"k", "Second copy", "daily", 0}}));
}

TEST_F(SeriesConversion, AnOpenRootWithoutInstancesIsItsOwnOccurrence) {
  // On its instance day, else its deadline day, else its creation day.
  upgradeWith("INSERT INTO tasks (id, title, created_at, updated_at, repeat_type, repeat_instance_date, deadline, "
              "deadline_is_date_only) VALUES "
              "('by-instance', 't', " + std::to_string(localSeconds(2024, 1, 2, 12, 0)) +
              ", 1, 'daily', 1709596800, 1710201600, 1),"
              "('by-deadline', 't', " + std::to_string(localSeconds(2024, 1, 2, 12, 0)) +
              ", 1, 'daily', NULL, 1710201600, 1),"
              "('by-creation', 't', " + std::to_string(localSeconds(2024, 1, 2, 12, 0)) +
              ", 1, 'daily', NULL, NULL, 0);");
  // by-instance takes its occurrence day from the instance date but keeps its deadline day as due
  // date. by-deadline uses the deadline day for both. by-creation has neither, so it falls on its
  // creation day with no due date.
  EXPECT_TRUE(rowsAre("SELECT id, series_id, occurrence_date, due_date FROM tasks ORDER BY rowid",
                      {
                          {"by-instance", "by-instance", "2024-03-05", "2024-03-12"},
                          {"by-deadline", "by-deadline", "2024-03-12", "2024-03-12"},
                          {"by-creation", "by-creation", "2024-01-02", nullptr},
                      }));
  // An open root starts a series that has not ended.
  EXPECT_TRUE(rowsAre("SELECT id, ended_at FROM task_series ORDER BY rowid",
                      {{"by-instance", nullptr}, {"by-deadline", nullptr}, {"by-creation", nullptr}}));
}

TEST_F(SeriesConversion, ACompletedRootIsListedUnderItsHistoryDay) {
  // Its deadline day when that lies before the first repetition's day, else the day it was
  // done; without a deadline the day it was done.
  const std::string done = std::to_string(localSeconds(2024, 5, 20, 18, 0));
  // Each root is done on 2024-05-20 and has one repetition. Only 'early' keeps its deadline day.
  // 'late' and 'undated' fall back to the completion day, and the due date follows the occurrence
  // day.
  upgradeWith(
      "INSERT INTO tasks (id, title, created_at, updated_at, is_completed, completed_at, deadline, "
      "deadline_is_date_only, repeat_type) VALUES "
      "('early', 't', 1, 1, 1, " + done + ", 1714521600, 1, 'daily'),"
      "('late', 't', 1, 1, 1, " + done + ", 1718409600, 1, 'daily'),"
      "('undated', 't', 1, 1, 1, " + done + ", NULL, 0, 'daily');"
      "INSERT INTO tasks (id, title, created_at, updated_at, repeat_template_id, repeat_instance_date) VALUES "
      "('early-1', 't', 1, 1, 'early', 1717200000), ('late-1', 't', 1, 1, 'late', 1717200000),"
      "('undated-1', 't', 1, 1, 'undated', 1717200000);");
  // The repetitions, whose ids end in -1, are filtered out so that only the roots are compared.
  EXPECT_TRUE(rowsAre("SELECT id, series_id, occurrence_date, due_date FROM tasks WHERE id NOT LIKE '%-1' "
                      "ORDER BY rowid",
                      {
                          {"early", "early", "2024-05-01", "2024-05-01"},
                          {"late", "late", "2024-05-20", "2024-05-20"},
                          {"undated", "undated", "2024-05-20", "2024-05-20"},
                      }));
}

}  // namespace
}  // namespace kelvara
