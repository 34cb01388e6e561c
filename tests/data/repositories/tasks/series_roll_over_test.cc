#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/base/uuid.h"
#include "app/data/local/database_error.h"
#include "app/data/models/calendar_date.h"
#include "app/data/models/parse_errors.h"
#include "app/data/repositories/series_occurrence_ids.h"
#include "tests/support/todo_repository_fixture.h"

namespace kelvara {
namespace {

using std::chrono::hours;
using testing::idsOf;
using testing::localInstant;
using testing::TodoRepositoryTest;
using Ids = std::vector<std::string>;
using Log = std::vector<std::string>;
using WallTime = std::array<int, 5>;  // year, month, day, hour, minute (local)

// Unpacks a WallTime in its declared order, so the case tables can hold expected reminders as
// plain literals.
Instant local(const WallTime& t) { return localInstant(t[0], t[1], t[2], t[3], t[4]); }

class RollOverTest : public TodoRepositoryTest {
 public:
  // Reminders of the dates below lie ahead of this clock, so they are armed.
  RollOverTest() { time.setNow(localInstant(2020, 1, 1, 12, 0)); }
};

TEST_F(RollOverTest, CompletingAnOccurrenceGeneratesTheNextOneOnce) {
  // type and days form the series rule, anchor is the date of the occurrence being completed and
  // next is the expected following date. reminderDaysBefore and reminderTime (minutes after
  // midnight) shape the expected reminder; an empty reminder means none is set.
  struct Case {
    const char* name;
    std::string type;
    std::optional<std::string> days;
    std::string anchor;
    std::string next;
    std::optional<int64_t> reminderDaysBefore;
    int64_t reminderTime;
    std::optional<WallTime> reminder;
  };
  // First case traced: the next date is 2025-03-11, one day before is 2025-03-10, and 1200 minutes
  // is 20:00, giving 2025-03-10 20:00. A negative count moves the reminder after the date:
  // 2025-04-30 plus one day at 540 gives 2025-05-01 09:00. Monthly clamps the 31st to February's
  // last day, a [31] list restores the 31st in March, and yearly from 29 February lands on 1
  // March. Weekly [5,1,3] from Friday 2025-01-03 picks the next listed weekday, Monday 2025-01-06.
  const std::vector<Case> cases = {
      {"daily", "daily", {}, "2025-03-10", "2025-03-11", 1, 1200, WallTime{2025, 3, 10, 20, 0}},
      {"daily over a month end", "daily", {}, "2025-01-31", "2025-02-01", 0, 480, WallTime{2025, 2, 1, 8, 0}},
      {"daily onto a leap day", "daily", {}, "2024-02-28", "2024-02-29", 1, 1260, WallTime{2024, 2, 28, 21, 0}},
      {"daily off a leap day", "daily", {}, "2024-02-29", "2024-03-01", 2, 465, WallTime{2024, 2, 28, 7, 45}},
      {"daily over a year end", "daily", {}, "2024-12-31", "2025-01-01", 1, 1439, WallTime{2024, 12, 31, 23, 59}},
      {"reminder after the date", "daily", {}, "2025-04-29", "2025-04-30", -1, 540, WallTime{2025, 5, 1, 9, 0}},
      {"monthly clamps to February", "monthly", {}, "2025-01-31", "2025-02-28", {}, 0, {}},
      {"monthly onto a leap day", "monthly", {}, "2024-01-31", "2024-02-29", 0, 540, WallTime{2024, 2, 29, 9, 0}},
      {"monthly day 31 comes back", "monthly", "[31]", "2025-02-28", "2025-03-31", 1, 1200,
       WallTime{2025, 3, 30, 20, 0}},
      {"yearly from a leap day", "yearly", {}, "2024-02-29", "2025-03-01", 1, 600, WallTime{2025, 2, 28, 10, 0}},
      {"weekly on days", "weekly", "[5,1,3]", "2025-01-03", "2025-01-06", 3, 1080, WallTime{2025, 1, 3, 18, 0}},
      {"weekly over a month end", "weekly", {}, "2025-03-26", "2025-04-02", 7, 720, WallTime{2025, 3, 26, 12, 0}},
      // Days on which the local clock moves in one of the pinned zones: the reminder keeps
      // its wall-clock time, whatever the length of the day.
      {"Berlin springs forward", "daily", {}, "2025-03-30", "2025-03-31", 1, 1200, WallTime{2025, 3, 30, 20, 0}},
      {"New York springs forward", "daily", {}, "2025-03-08", "2025-03-09", 0, 720, WallTime{2025, 3, 9, 12, 0}},
      {"Berlin falls back", "daily", {}, "2025-10-25", "2025-10-26", 0, 720, WallTime{2025, 10, 26, 12, 0}},
      {"New York falls back", "daily", {}, "2025-11-02", "2025-11-03", 1, 1080, WallTime{2025, 11, 2, 18, 0}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Distinct series and occurrence ids keep each case's rows and reminder entries apart from the
    // previous ones.
    const std::string series = "s" + std::to_string(++n);
    const std::string first = "o" + std::to_string(n);
    // dueTime 570 is 09:30. The series holds the title and tags that the next occurrence copies.
    insertSeries(series, {.title = "Water plants",
                          .tags = std::string("home,green"),
                          .repeatType = c.type,
                          .repeatDays = c.days,
                          .dueTime = int64_t{570},
                          .reminderDaysBefore = c.reminderDaysBefore,
                          .reminderTime = c.reminderTime});
    // The edited title and the owner live only on this occurrence: the next one must take its
    // title from the series but its owner from this row.
    insertOccurrence(first, series, c.anchor, {.title = "Water plants (edited)", .userId = std::string("u1")});

    await(repo.complete(first));
    const std::vector<TaskRow> occurrences = occurrencesOf(series);
    ASSERT_EQ(occurrences.size(), 2u);
    const TaskRow& next = occurrences[1];
    // The id is derived from the series id and the date alone, so the test can compute it.
    EXPECT_EQ(next.id, occurrenceId(series, parseCalendarDate(c.next)));
    EXPECT_EQ(next.occurrenceDate, c.next);
    EXPECT_EQ(next.dueDate, c.next);
    EXPECT_EQ(next.dueTime, 570);
    EXPECT_EQ(next.title, "Water plants") << "shared values come from the series";
    EXPECT_EQ(next.tags, "home,green");
    EXPECT_EQ(next.userId, "u1") << "the owner of the todo it follows";
    EXPECT_FALSE(next.isCompleted);
    EXPECT_FALSE(next.parentId);
    EXPECT_FALSE(next.syncedAt);
    EXPECT_EQ(next.createdAt, now());
    // The completed occurrence is disarmed first. The new one is then armed when it has a
    // reminder, or disarmed when it has none.
    if (c.reminder) {
      EXPECT_EQ(next.reminderAt, local(*c.reminder));
      EXPECT_EQ(reminders.takeLog(), (Log{"-" + first, "+" + next.id}));
    } else {
      EXPECT_FALSE(next.reminderAt);
      EXPECT_EQ(reminders.takeLog(), (Log{"-" + first, "-" + next.id}));
    }
    // Completion, generation and reminder changes together announce a single write.
    EXPECT_EQ(takeWrites(), 1);

    // Completing the same occurrence again must not insert the same next date a second time,
    // though it still announces one write.
    await(repo.complete(first));
    EXPECT_EQ(occurrencesOf(series).size(), 2u) << "one generated occurrence per date";
    EXPECT_EQ(takeWrites(), 1);
    // Drops the calls of the repeated completion so the next case's log starts empty.
    reminders.calls.clear();
  }
}

TEST_F(RollOverTest, TheNextOccurrenceJoinsTheEndOfItsPinGroup) {
  insertTodo("top-pinned", {.isPinned = true, .sortOrder = int64_t{4000}});
  insertTodo("top-unpinned", {.sortOrder = int64_t{9000}});
  insertTodo("child-far-down", {.isPinned = true, .sortOrder = int64_t{90'000}, .parentId = std::string("top-pinned")});
  insertSeries("s");
  insertOccurrence("o", "s", "2025-03-10", {.isPinned = true});
  await(repo.complete("o"));
  const TaskRow next = occurrencesOf("s").at(1);
  EXPECT_TRUE(next.isPinned);
  EXPECT_EQ(next.sortOrder, 5000) << "after the top-level pinned todos; sub-todos do not count";
}

TEST_F(RollOverTest, SeriesLimitsStopTheGenerationQuietly) {
  // completedBefore lists dates of earlier completed occurrences, which count toward maxCount.
  // deleteInstead deletes the open occurrence instead of completing it. generated is the expected
  // date of the new open row, empty when none should appear.
  struct Case {
    const char* name;
    TaskSeriesCompanion series;
    std::vector<std::string> completedBefore;  // earlier occurrences, completed
    std::string anchor;
    bool deleteInstead;
    std::optional<std::string> generated;
  };
  // With maxCount 3, two completed rows and the open one already make three, so completing the
  // third generates nothing. Deleting it leaves two counted rows and frees a place for 2025-03-11.
  // endsOn is inclusive. Ended, deleted and unknown-type series stop without an error.
  const std::vector<Case> cases = {
      {"the last of maxCount", {.maxCount = int64_t{3}}, {"2025-03-08", "2025-03-09"}, "2025-03-10", false, {}},
      {"deleting the last of maxCount frees a place",
       {.maxCount = int64_t{3}},
       {"2025-03-08", "2025-03-09"},
       "2025-03-10",
       true,
       "2025-03-11"},
      {"up to the end date", {.endsOn = std::string("2025-03-11")}, {}, "2025-03-10", false, "2025-03-11"},
      {"past the end date", {.endsOn = std::string("2025-03-11")}, {}, "2025-03-11", false, {}},
      {"an ended series", {.endedAt = localInstant(2020, 1, 1)}, {}, "2025-03-10", false, {}},
      {"a deleted series", {.deletedAt = localInstant(2020, 1, 1)}, {}, "2025-03-10", false, {}},
      {"an unknown repeat type", {.repeatType = "hourly"}, {}, "2025-03-10", false, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string series = "s" + std::to_string(++n);
    insertSeries(series, c.series);
    int k = 0;
    for (const auto& date : c.completedBefore) {
      insertOccurrence(series + "-done-" + std::to_string(++k), series, date,
                       {.isCompleted = true, .completedAt = now()});
    }
    const std::string open = series + "-open";
    insertOccurrence(open, series, c.anchor);
    if (c.deleteInstead) {
      await(repo.deleteTask(open));
    } else {
      await(repo.complete(open));
    }
    std::optional<std::string> generated;
    // Any open row other than the one acted on is taken as the generated one.
    for (const auto& row : occurrencesOf(series)) {
      if (!row.isCompleted && row.id != open) generated = row.occurrenceDate;
    }
    EXPECT_EQ(generated, c.generated);
    // One write is announced whether or not an occurrence was generated.
    EXPECT_EQ(takeWrites(), 1);
  }

  // A deleted completed occurrence rolls nothing over, nor does one without any date.
  insertSeries("plain");
  insertOccurrence("done", "plain", "2025-03-10", {.isCompleted = true, .completedAt = now()});
  await(repo.deleteTask("done"));
  insertTodo("undated", {.seriesId = std::string("plain")});
  await(repo.complete("undated"));
  EXPECT_EQ(occurrencesOf("plain").size(), 1u);
}

TEST_F(RollOverTest, OccurrenceIdsAreNameBasedAndStepAsideForRowsThatHoldThem) {
  // A fixed expected id pins the name-based derivation, so any change to the name text or
  // namespace shows up here.
  EXPECT_EQ(occurrenceId("series-1", parseCalendarDate("2025-03-14")), "41f0eeee-82a8-5342-ba70-5e439924b229");
  EXPECT_EQ(subTodoCopyId("parent-9", "child-2"), uuidV5(kUuidNamespaceUrl, "parent-9|child-2"));
  // Dates are named in UTC ISO form with milliseconds. A year below 1000 is padded to four digits,
  // and a year above 9999 takes a sign and six digits.
  EXPECT_EQ(isoUtcMillis(parseCalendarDate("0987-01-02")), "0987-01-02T00:00:00.000Z");
  EXPECT_EQ(isoUtcMillis(parseCalendarDate("12345-06-07")), "+012345-06-07T00:00:00.000Z");

  insertSeries("s");
  insertOccurrence("o", "s", "2025-03-10");
  // A soft-deleted row already holds the id for 2025-03-11, so the next occurrence must take a
  // different one.
  const std::string taken = occurrenceId("s", parseCalendarDate("2025-03-11"));
  insertTodo(taken, {.title = "deleted earlier", .deletedAt = localInstant(2019, 1, 1)});
  const TaskRow before = todo(taken);
  await(repo.complete("o"));
  const auto occurrences = occurrencesOf("s");
  ASSERT_EQ(occurrences.size(), 2u);
  // The fallback id is name-based too, built from the taken id followed by |next.
  EXPECT_EQ(occurrences[1].id, uuidV5(kUuidNamespaceUrl, taken + "|next"));
  EXPECT_EQ(occurrences[1].id, occurrenceIdAfterCollision(taken));
  EXPECT_EQ(todo(taken), before) << "the deleted row is left as it was";
}

TEST_F(RollOverTest, TheNextOccurrenceGetsOpenCopiesOfTheSubTodos) {
  // Weekly without days steps seven days, so 2025-03-08 rolls to 2025-03-15.
  insertSeries("s", {.repeatType = "weekly"});
  insertOccurrence("o", "s", "2025-03-08");
  // Due on the occurrence's day at 10:00 with a reminder two days before at 20:00.
  insertTodo("due", {.title = "book",
                     .notes = std::string("n"),
                     .estimatedPomodoros = int64_t{2},
                     .sortOrder = int64_t{7},
                     .userId = std::string("u3"),
                     .parentId = std::string("o"),
                     .dueDate = std::string("2025-03-08"),
                     .dueTime = int64_t{600},
                     .reminderAt = localInstant(2025, 3, 6, 20, 0)});
  insertTodo("undated", {.title = "pack", .parentId = std::string("o"), .reminderAt = localInstant(2025, 3, 7, 9, 0)});
  insertTodo("done", {.title = "pay",
                      .completedPomodoros = int64_t{3},
                      .isCompleted = true,
                      .completedAt = now(),
                      .parentId = std::string("o"),
                      .tags = std::string("x")});
  insertTodo("pinned", {.title = "call", .isPinned = true, .parentId = std::string("o")});
  insertTodo("gone", {.title = "gone", .deletedAt = now(), .parentId = std::string("o")});

  await(repo.complete("o"));
  const std::string next = occurrenceId("s", parseCalendarDate("2025-03-15"));
  ASSERT_EQ(occurrencesOf("s").at(1).id, next);
  const auto copies = childrenOf(next);
  ASSERT_EQ(copies.size(), 4u) << "live sub-todos, completed ones included";
  // Every copy starts open, with no tags, series, sync stamp or completion data, whatever its
  // original held.
  for (const auto& copy : copies) {
    EXPECT_FALSE(copy.isCompleted) << copy.title;
    EXPECT_FALSE(copy.completedAt) << copy.title;
    EXPECT_EQ(copy.completedPomodoros, 0) << copy.title;
    EXPECT_FALSE(copy.tags) << copy.title;
    EXPECT_FALSE(copy.seriesId) << copy.title;
    EXPECT_FALSE(copy.syncedAt) << copy.title;
    EXPECT_EQ(copy.createdAt, now()) << copy.title;
  }
  const TaskRow book = todo(subTodoCopyId(next, "due"));
  EXPECT_EQ(book.dueDate, "2025-03-15");
  EXPECT_EQ(book.dueTime, 600);
  // The reminder keeps its offset from the due date: two days before 2025-03-08 at 20:00 becomes
  // two days before 2025-03-15 at 20:00.
  EXPECT_EQ(book.reminderAt, localInstant(2025, 3, 13, 20, 0));
  EXPECT_EQ(book.notes, "n");
  EXPECT_EQ(book.estimatedPomodoros, 2);
  EXPECT_EQ(book.userId, "u3");
  const TaskRow pack = todo(subTodoCopyId(next, "undated"));
  EXPECT_FALSE(pack.dueDate);
  EXPECT_FALSE(pack.reminderAt) << "without a due date the copy has no reminder";
  // Each pin group is numbered from 0 in the order read.
  EXPECT_EQ(todo(subTodoCopyId(next, "pinned")).sortOrder, 0);
  std::vector<int64_t> unpinned;
  for (const auto& copy : copies) {
    if (!copy.isPinned) unpinned.push_back(copy.sortOrder);
  }
  // Unpinned copies step by 1000 from 0.
  EXPECT_EQ(unpinned, (std::vector<int64_t>{0, 1000, 2000}));
  EXPECT_EQ(todo("done").isCompleted, true) << "the originals stay";
  const Log log = reminders.takeLog();
  EXPECT_EQ(log.back(), "+" + book.id) << "the copy's reminder is armed";
}

TEST_F(RollOverTest, DeletingAnOpenOccurrenceHandsItsSubTodosToTheNextOne) {
  insertSeries("s");
  insertOccurrence("o", "s", "2025-03-10");
  insertTodo("a", {.parentId = std::string("o")});
  insertTodo("b", {.parentId = std::string("o")});
  // Deleting an open occurrence rolls the series over just as completing it does. The new
  // occurrence gets open copies, while the originals are deleted along with their parent.
  await(repo.deleteTask("o"));
  const auto occurrences = occurrencesOf("s");
  // The deleted occurrence no longer counts, so only the new one remains.
  ASSERT_EQ(occurrences.size(), 1u);
  EXPECT_EQ(occurrences[0].occurrenceDate, "2025-03-11");
  const auto copies = childrenOf(occurrences[0].id);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_FALSE(copies[0].isCompleted);
  EXPECT_TRUE(todo("a").deletedAt);
  EXPECT_TRUE(todo("b").deletedAt);
  EXPECT_EQ(takeWrites(), 1);
}

TEST_F(RollOverTest, AFailedRollOverUndoesTheWholeCompletion) {
  struct Case {
    const char* name;
    std::string failure;  // SQL that arranges it
    bool parseError;
  };
  const std::vector<Case> cases = {
      {"unreadable repeat days", "UPDATE task_series SET repeat_days = 'every day'", true},
      {"unreadable occurrence date", "UPDATE tasks SET occurrence_date = '2025-xx-10' WHERE id = 'o'", true},
      {"unreadable sub-todo due date", "UPDATE tasks SET due_date = 'soon' WHERE id = 'child'", true},
      {"the store refuses a copy",
       "CREATE TEMP TRIGGER refuse_copy BEFORE INSERT ON tasks WHEN NEW.parent_id IS NOT NULL "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wiping both tables and dropping the temporary trigger gives each case the same two starting
    // rows. Without the drop, the trigger would also refuse copies in later cases.
    exec("DELETE FROM tasks");
    exec("DELETE FROM task_series");
    exec("DROP TRIGGER IF EXISTS refuse_copy");
    insertSeries("s");
    insertOccurrence("o", "s", "2025-03-10", {.reminderAt = localInstant(2025, 3, 10, 8, 0)});
    insertTodo("child", {.parentId = std::string("o"), .dueDate = std::string("2025-03-10")});
    exec(c.failure);
    const TaskRow before = todo("o");
    const TaskSeriesRow seriesBefore = seriesRow("s");
    if (c.parseError) {
      EXPECT_THROW(await(repo.complete("o")), FormatError);
    } else {
      EXPECT_THROW(await(repo.complete("o")), DatabaseError);
    }
    EXPECT_EQ(todo("o"), before) << "nothing stays written";
    EXPECT_EQ(seriesRow("s"), seriesBefore);
    EXPECT_EQ(countRows("tasks"), 2);
    // An empty call list means the occurrence's reminder was never disarmed.
    EXPECT_TRUE(reminders.calls.empty()) << "the reminder is still armed";
    EXPECT_EQ(takeWrites(), 0);

    // Deleting the open occurrence runs the same roll-over and fails the same way, so the
    // occurrence and its child must stay undeleted. std::exception covers both error types.
    EXPECT_THROW(await(repo.deleteTask("o")), std::exception);
    EXPECT_FALSE(todo("o").deletedAt);
    EXPECT_FALSE(todo("child").deletedAt);
    EXPECT_EQ(takeWrites(), 0);
  }
}

}  // namespace
}  // namespace kelvara
