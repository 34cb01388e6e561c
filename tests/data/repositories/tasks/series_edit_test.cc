#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/local/database_error.h"
#include "app/data/models/parse_errors.h"
#include "tests/support/todo_repository_fixture.h"

namespace kelvara {
namespace {

using testing::localInstant;
using testing::TodoRepositoryTest;
using Log = std::vector<std::string>;

// The reminder log's order across rows is not fixed, so comparisons sort both sides; the delete
// test checks the one order that matters directly.
Log sorted(Log log) {
  std::sort(log.begin(), log.end());
  return log;
}

// The clock of these tests stands at Wednesday 5 March 2025, 10:00 local time.
class SeriesEditTest : public TodoRepositoryTest {};

TEST_F(SeriesEditTest, ConvertingAOneOffTodoMakesItTheFirstOccurrenceOfANewSeries) {
  time.setNow(localInstant(2025, 3, 6, 10, 0));  // a Thursday
  insertTodo(
      "t",
      {.title = "Swim", .estimatedPomodoros = int64_t{2}, .userId = std::string("u1"), .tags = std::string("sport")});
  const TaskRow converted = await(repo.convertToOneOffToRepeat("t", {.title = "Swim laps"}, "weekly", {1}));
  EXPECT_EQ(converted.id, "t") << "the todo keeps its id";
  EXPECT_EQ(converted.title, "Swim laps");
  EXPECT_EQ(converted.dueDate, "2025-03-10") << "the next Monday";
  EXPECT_EQ(converted.occurrenceDate, "2025-03-10");
  EXPECT_EQ(converted.updatedAt, now());
  ASSERT_TRUE(converted.seriesId);
  const TaskSeriesRow series = seriesRow(*converted.seriesId);
  EXPECT_EQ(series.title, "Swim laps");
  EXPECT_EQ(series.estimatedPomodoros, 2);
  EXPECT_EQ(series.tags, "sport");
  EXPECT_EQ(series.userId, "u1");
  EXPECT_EQ(series.repeatType, "weekly");
  EXPECT_EQ(series.repeatDays, "[1]");
  EXPECT_FALSE(series.reminderDaysBefore);
  EXPECT_EQ(takeWrites(), 1);
  EXPECT_EQ(reminders.takeLog(), Log{"-t"});

  // The save's own deadline and reminder give the first date and the timing; a NULL in the
  // change set wins over the stored value.
  insertTodo("timed", {.dueDate = std::string("2025-04-01")});
  // The change set's due date replaces the stored one and fixes the first date. A dueTime of 540
  // is 09:00, and a reminder at 20:00 the day before gives reminderDaysBefore 1 and reminderTime
  // 1200 (20 × 60). The end date and maxCount pass into the series as given, and daily leaves
  // repeatDays empty.
  const TaskRow timed = await(repo.convertToOneOffToRepeat(
      "timed",
      {.dueDate = std::string("2025-03-20"), .dueTime = int64_t{540}, .reminderAt = localInstant(2025, 3, 19, 20, 0)},
      "daily", {}, DateTime::local(2025, 12, 31), int64_t{5}));
  EXPECT_EQ(timed.dueDate, "2025-03-20");
  const TaskSeriesRow timing = seriesRow(*timed.seriesId);
  EXPECT_EQ(timing.dueTime, 540);
  EXPECT_EQ(timing.reminderDaysBefore, 1);
  EXPECT_EQ(timing.reminderTime, 1200);
  EXPECT_FALSE(timing.repeatDays);
  EXPECT_EQ(timing.endsOn, "2025-12-31");
  EXPECT_EQ(timing.maxCount, 5);
  EXPECT_EQ(reminders.takeLog(), Log{"+timed"});
  // An explicit nullopt due date discards the stored one, so the first date comes from the rule
  // alone: the Monday after the Thursday clock, as in the first conversion.
  insertTodo("cleared", {.dueDate = std::string("2025-04-01")});
  EXPECT_EQ(await(repo.convertToOneOffToRepeat("cleared", {.dueDate = std::nullopt}, "weekly", {1})).dueDate,
            "2025-03-10");
}

TEST_F(SeriesEditTest, ConvertingASubTodoOrAnUnknownTodoRaisesAndWritesNothing) {
  insertTodo("parent");
  insertTodo("child", {.parentId = std::string("parent")});
  const auto before = allTodos();
  struct Case {
    std::string id;
    std::string message;
  };
  for (const auto& c : {Case{"child", "convertToOneOffToRepeat: expected a top-level one-off task"},
                        Case{"ghost", "TaskRepository.convertToOneOffToRepeat: task ghost not found"}}) {
    try {
      (void)await(repo.convertToOneOffToRepeat(c.id, {}, "daily"));
      ADD_FAILURE() << c.id << " was converted";
    } catch (const std::logic_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_EQ(allTodos(), before);
  EXPECT_TRUE(allSeries().empty());
  EXPECT_EQ(takeWrites(), 0);
}

TEST_F(SeriesEditTest, ASeriesEditReachesTheSharedValuesThatStillFollowIt) {
  // An occurrence follows the series in a column while it holds the series' old value. follows
  // matches in every column. own keeps its own title and its 3 pomodoros, but its notes equal the
  // old ones, and its missing tags count as following.
  insertSeries(
      "s",
      {.title = "Read", .notes = std::string("ch 1"), .estimatedPomodoros = int64_t{1}, .tags = std::string("books")});
  insertOccurrence(
      "follows", "s", "2025-03-10",
      {.title = "Read", .notes = std::string("ch 1"), .estimatedPomodoros = int64_t{1}, .tags = std::string("books")});
  insertOccurrence("own", "s", "2025-03-11",
                   {.title = "Read aloud", .notes = std::string("ch 1"), .estimatedPomodoros = int64_t{3}});
  insertOccurrence("done", "s", "2025-03-04",
                   {.title = "Read", .isCompleted = true, .completedAt = now(), .tags = std::string("books")});
  const TaskRow done = todo("done");
  // Ten seconds on, rewritten rows show the new updatedAt, and follows also loses syncedAt, so it
  // waits for upload.
  time.advance(std::chrono::seconds(10));

  await(repo.updateRepeatSeries("s", {.title = "Study", .notes = std::string("ch 2"), .tags = std::string("school")}));
  const TaskRow follows = todo("follows");
  EXPECT_EQ(follows.title, "Study");
  EXPECT_EQ(follows.notes, "ch 2");
  EXPECT_EQ(follows.tags, "school");
  EXPECT_EQ(follows.occurrenceDate, "2025-03-10") << "an allowed day stays";
  EXPECT_EQ(follows.updatedAt, now());
  EXPECT_FALSE(follows.syncedAt);
  const TaskRow own = todo("own");
  EXPECT_EQ(own.title, "Read aloud") << "an individual title stays";
  EXPECT_EQ(own.notes, "ch 2");
  EXPECT_EQ(own.estimatedPomodoros, 3);
  EXPECT_EQ(own.tags, "school") << "an occurrence without tags takes the series' tags";
  EXPECT_EQ(todo("done"), done) << "completed occurrences are never changed";
  const TaskSeriesRow series = seriesRow("s");
  EXPECT_EQ(series.title, "Study");
  EXPECT_EQ(series.updatedAt, now());
  // One write covers the series and all its occurrences; the completed occurrence does not appear
  // in the reminder log.
  EXPECT_EQ(takeWrites(), 1);
  EXPECT_EQ(sorted(reminders.takeLog()), sorted({"-follows", "-own"}));
}

// Only an occurrence whose values the edit changes waits for upload: one that keeps every value
// keeps its stamp and stays uploaded, so it cannot replace another device's edit of it.
TEST_F(SeriesEditTest, ASeriesEditLeavesTheOccurrencesItDoesNotChangeAsTheyWere) {
  // apart differs in every followed column, so it keeps its row, stamps and syncedAt, while
  // follows takes the new title.
  insertSeries("s", {.title = "Read", .notes = std::string("ch 1"), .tags = std::string("books")});
  const Instant uploaded = now();
  insertOccurrence("follows", "s", "2025-03-10",
                   {.title = "Read", .notes = std::string("ch 1"), .syncedAt = std::optional<Instant>(uploaded), .tags = std::string("books")});
  insertOccurrence("apart", "s", "2025-03-11",
                   {.title = "Mine", .notes = std::string("mine"), .syncedAt = std::optional<Instant>(uploaded), .tags = std::string("own")});
  const TaskRow apart = todo("apart");
  time.advance(std::chrono::seconds(10));

  await(repo.updateRepeatSeries("s", {.title = "Study"}));
  EXPECT_EQ(todo("apart"), apart);
  EXPECT_EQ(todo("follows").title, "Study");
  EXPECT_EQ(todo("follows").updatedAt, now());
  EXPECT_FALSE(todo("follows").syncedAt);
  // An edit that gives the followed columns the values they hold already changes no occurrence.
  const TaskRow follows = todo("follows");
  time.advance(std::chrono::seconds(10));
  await(repo.updateRepeatSeries("s", {.estimatedPomodoros = std::optional<int64_t>()}));
  EXPECT_EQ(todo("follows"), follows);
  EXPECT_EQ(todo("apart"), apart);
  // Two writes for two edits: an edit that rewrites no occurrence is still announced.
  EXPECT_EQ(takeWrites(), 2);
}

TEST_F(SeriesEditTest, ANewRuleMovesOpenOccurrencesToFreeDaysWithTheirSubTodos) {
  // Mondays, due 09:00, reminded at 18:00 the day before.
  insertSeries("s", {.repeatType = "weekly",
                     .repeatDays = std::string("[1]"),
                     .dueTime = int64_t{540},
                     .reminderDaysBefore = int64_t{1},
                     .reminderTime = int64_t{1080}});
  insertOccurrence("done", "s", "2025-03-03", {.isCompleted = true, .completedAt = now()});
  insertOccurrence("next", "s", "2025-03-10", {.dueTime = int64_t{540}});
  insertOccurrence("later", "s", "2025-03-17", {.dueTime = int64_t{540}});
  insertTodo("sub", {.parentId = std::string("next"),
                     .dueDate = std::string("2025-03-10"),
                     .reminderAt = localInstant(2025, 3, 9, 18, 30, 45)});
  insertTodo("sub-done", {.isCompleted = true,
                          .completedAt = now(),
                          .parentId = std::string("next"),
                          .dueDate = std::string("2025-03-10")});
  insertTodo("sub-later", {.parentId = std::string("later")});

  await(repo.updateRepeatSeries("s", {.repeatDays = std::string("[3]")}));
  // This week's Wednesday (today) is used up by the completed Monday, so the first free
  // Wednesday is 12 March; the second open occurrence takes the one after.
  const TaskRow next = todo("next");
  EXPECT_EQ(next.occurrenceDate, "2025-03-12");
  EXPECT_EQ(next.dueDate, "2025-03-12");
  EXPECT_EQ(next.dueTime, 540);
  // The reminder is derived from the series: due on the 12th, with a reminder one day before at
  // 1080 minutes, gives 18:00 on the 11th.
  EXPECT_EQ(next.reminderAt, localInstant(2025, 3, 11, 18, 0));
  EXPECT_EQ(todo("later").occurrenceDate, "2025-03-19");
  const TaskRow sub = todo("sub");
  EXPECT_EQ(sub.dueDate, "2025-03-12") << "sub-todos move by the same number of days";
  EXPECT_EQ(sub.reminderAt, localInstant(2025, 3, 11, 18, 30)) << "same wall-clock time, seconds dropped";
  EXPECT_EQ(todo("sub-done").dueDate, "2025-03-10") << "completed sub-todos stay";
  EXPECT_EQ(todo("sub-later").updatedAt, now()) << "an open sub-todo without dates is written too";
  EXPECT_EQ(todo("done").occurrenceDate, "2025-03-03");
  EXPECT_EQ(takeWrites(), 1);
  EXPECT_EQ(sorted(reminders.takeLog()), sorted({"+next", "+later", "+sub", "-sub-later"}));
}

TEST_F(SeriesEditTest, ANewTimingReachesOnlyTheValuesTheOldSeriesGave) {
  // Daily, due 09:00, reminded at 08:30 on the day; moved to 10:00 and 09:30.
  insertSeries("s", {.dueTime = int64_t{540}, .reminderDaysBefore = int64_t{0}, .reminderTime = int64_t{510}});
  struct Case {
    std::string id;
    std::string day;  // 2025-03-<day>, the occurrence date
    std::string dueDate;
    int64_t dueTime;
    int reminderHour, reminderMinute, reminderSecond;
    int64_t expectedDueTime;
    int expectedHour, expectedMinute;
  };
  // own-time keeps 660, but its reminder at 08:30:40 counts as 08:30 and moves to 09:30.
  // own-reminder's 07:00 is its own and stays, while its due time moves to 600. moved-day occurs
  // on the 13th but is due on the 14th, so its due time stays 540; its reminder, set on the 13th,
  // still follows.
  const std::vector<Case> cases = {
      {"follows", "10", "2025-03-10", 540, 8, 30, 0, 600, 9, 30},
      {"own-time", "11", "2025-03-11", 660, 8, 30, 40, 660, 9, 30},  // within the minute: follows
      {"own-reminder", "12", "2025-03-12", 540, 7, 0, 0, 600, 7, 0},
      {"moved-day", "13", "2025-03-14", 540, 8, 30, 0, 540, 9, 30},  // due on another day: its time stays
  };
  for (const auto& c : cases) {
    // Reminders are set on the occurrence day, not the due date, which matters for moved-day.
    insertOccurrence(
        c.id, "s", "2025-03-" + c.day,
        {.dueDate = c.dueDate,
         .dueTime = c.dueTime,
         .reminderAt = localInstant(2025, 3, std::stoi(c.day), c.reminderHour, c.reminderMinute, c.reminderSecond)});
  }
  await(repo.updateRepeatSeries("s", {.dueTime = int64_t{600}, .reminderTime = int64_t{570}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const TaskRow row = todo(c.id);
    EXPECT_EQ(row.dueTime, c.expectedDueTime);
    EXPECT_EQ(row.reminderAt, localInstant(2025, 3, std::stoi(c.day), c.expectedHour, c.expectedMinute));
    // The timing edit leaves each case's due date as inserted.
    EXPECT_EQ(row.dueDate, c.dueDate);
  }
  EXPECT_EQ(takeWrites(), 1);
}

TEST_F(SeriesEditTest, EndingASeriesTurnsItsOpenOccurrencesIntoOneOffTodos) {
  insertSeries("s", {.title = "Walk"});
  insertOccurrence("done", "s", "2025-03-09", {.title = "Walk", .isCompleted = true, .completedAt = now()});
  insertOccurrence("first", "s", "2025-03-10", {.title = "Walk", .dueTime = int64_t{480}});
  insertOccurrence("second", "s", "2025-03-11",
                   {.title = "Walk", .dueTime = int64_t{480}, .reminderAt = localInstant(2025, 3, 11, 7, 0)});
  insertTodo("sub", {.parentId = std::string("first"),
                     .dueDate = std::string("2025-03-10"),
                     .reminderAt = localInstant(2025, 3, 10, 8, 0)});
  time.advance(std::chrono::seconds(10));

  await(repo.endRepeatSeries("s", {.title = "Walk the dog"}, "2025-03-13", int64_t{600},
                             localInstant(2025, 3, 13, 9, 0)));
  const TaskRow first = todo("first");
  EXPECT_FALSE(first.seriesId);
  EXPECT_FALSE(first.occurrenceDate);
  EXPECT_EQ(first.title, "Walk the dog");
  EXPECT_EQ(first.dueDate, "2025-03-13");
  EXPECT_EQ(first.dueTime, 600);
  EXPECT_EQ(first.reminderAt, localInstant(2025, 3, 13, 9, 0));
  const TaskRow sub = todo("sub");
  EXPECT_EQ(sub.dueDate, "2025-03-13") << "moved three days later with its occurrence";
  EXPECT_EQ(sub.reminderAt, localInstant(2025, 3, 13, 8, 0));
  // Later open occurrences lose their series link and occurrenceDate and take the title change,
  // but keep their own dates and reminder.
  const TaskRow second = todo("second");
  EXPECT_FALSE(second.seriesId);
  EXPECT_FALSE(second.occurrenceDate);
  EXPECT_EQ(second.title, "Walk the dog");
  EXPECT_EQ(second.dueDate, "2025-03-11") << "later occurrences keep their own deadline";
  EXPECT_EQ(second.reminderAt, localInstant(2025, 3, 11, 7, 0));
  EXPECT_EQ(todo("done").seriesId, "s") << "completed occurrences keep their link";
  const TaskSeriesRow series = seriesRow("s");
  EXPECT_EQ(series.endedAt, now());
  EXPECT_EQ(series.title, "Walk the dog");
  EXPECT_EQ(takeWrites(), 1);
  EXPECT_EQ(sorted(reminders.takeLog()), sorted({"+first", "+second", "+sub"}));

  // Completing a former occurrence creates no next occurrence, so the four rows are still done,
  // first, second and sub.
  await(repo.complete("second"));
  EXPECT_EQ(allTodos().size(), 4u) << "a former occurrence rolls over to nothing";
}

TEST_F(SeriesEditTest, EditsOfAnUnknownSeriesWriteNothingAndAreStillAnnounced) {
  insertSeries("s");
  insertOccurrence("o", "s", "2025-03-10");
  const auto todos = allTodos();
  const auto series = allSeries();
  // Each of the three calls on an unknown series leaves both tables as they were, yet is still
  // announced, giving three writes.
  await(repo.updateRepeatSeries("ghost", {.title = "x"}));
  await(repo.endRepeatSeries("ghost", {.title = "x"}));
  await(repo.deleteRepeatSeries("ghost"));
  EXPECT_EQ(allTodos(), todos);
  EXPECT_EQ(allSeries(), series);
  EXPECT_EQ(takeWrites(), 3);
}

TEST_F(SeriesEditTest, DeletingASeriesDeletesItsOpenOccurrencesAndKeepsTheHistory) {
  insertSeries("s");
  insertOccurrence("done", "s", "2025-03-09", {.isCompleted = true, .completedAt = now()});
  insertOccurrence("open", "s", "2025-03-10", {.reminderAt = localInstant(2025, 3, 10, 8, 0)});
  insertTodo("a", {.parentId = std::string("open"), .reminderAt = localInstant(2025, 3, 10, 7, 0)});
  insertTodo("b", {.isCompleted = true, .completedAt = now(), .parentId = std::string("open")});
  time.advance(std::chrono::seconds(10));
  await(repo.deleteRepeatSeries("s"));
  EXPECT_EQ(seriesRow("s").deletedAt, now());
  for (const char* id : {"open", "a", "b"}) EXPECT_EQ(todo(id).deletedAt, now()) << id;
  EXPECT_FALSE(todo("done").deletedAt);
  EXPECT_EQ(todo("done").seriesId, "s");
  EXPECT_EQ(allTodos().size(), 4u) << "no next occurrence";
  const Log log = reminders.takeLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(sorted({log[0], log[1]}), sorted({"-a", "-b"}));
  EXPECT_EQ(log[2], "-open");
  EXPECT_EQ(takeWrites(), 1);
}

TEST_F(SeriesEditTest, AFailureInsideASeriesOperationRollsTheWholeChangeBack) {
  struct Case {
    const char* name;
    std::string arrange;  // SQL that makes a statement fail or leaves bad stored data
    std::function<Task<void>()> operation;
  };
  // The trigger aborts any UPDATE of the second occurrence, so whatever the operation wrote before
  // reaching it must be undone.
  const std::string refuseSecond =
      "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON tasks WHEN OLD.id = 'second' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END";
  // In the last case the arrangement does nothing; the failure comes from the due date passed to
  // endRepeatSeries.
  const std::vector<Case> cases = {
      {"update refused on the second occurrence", refuseSecond,
       [&] { return repo.updateRepeatSeries("s", {.title = "New"}); }},
      {"end refused on the second occurrence", refuseSecond,
       [&] { return repo.endRepeatSeries("s", {.title = "New"}, "2025-03-20"); }},
      {"delete refused on the second occurrence", refuseSecond, [&] { return repo.deleteRepeatSeries("s"); }},
      {"conversion refused on the todo",
       "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON tasks WHEN OLD.id = 'one-off' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END",
       [&]() -> Task<void> {
         // Named first: g++ 12 mishandles aggregate temporaries inside a co_await expression.
         TasksCompanion changes{.title = "x"};
         (void)co_await repo.convertToOneOffToRepeat("one-off", std::move(changes), "daily");
       }},
      {"conversion with an unreadable stored due date", "UPDATE tasks SET due_date = '03/10/2025' WHERE id = 'one-off'",
       [&]() -> Task<void> {
         // An empty change set makes the conversion read the stored due date, which the
         // arrangement made unreadable.
         TasksCompanion none;
         (void)co_await repo.convertToOneOffToRepeat("one-off", std::move(none), "daily");
       }},
      {"update with unreadable stored repeat days", "UPDATE task_series SET repeat_days = '[1,'",
       [&] { return repo.updateRepeatSeries("s", {.title = "New"}); }},
      {"update with an unreadable occurrence date", "UPDATE tasks SET occurrence_date = '2025-03' WHERE id = 'second'",
       [&] { return repo.updateRepeatSeries("s", {.title = "New"}); }},
      {"end with an unreadable due date given", "SELECT 1",
       [&] { return repo.endRepeatSeries("s", {.title = "New"}, "next friday"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rebuilds the same rows. The trigger is dropped with IF EXISTS because some cases
    // never create one, and as a TEMP trigger it exists only on this connection.
    exec("DROP TRIGGER IF EXISTS refuse");
    exec("DELETE FROM tasks");
    exec("DELETE FROM task_series");
    insertSeries("s", {.title = "Old"});
    insertOccurrence("first", "s", "2025-03-10", {.title = "Old", .reminderAt = localInstant(2025, 3, 10, 8, 0)});
    insertOccurrence("second", "s", "2025-03-11", {.title = "Old"});
    insertTodo("sub", {.parentId = std::string("first"), .dueDate = std::string("2025-03-10")});
    insertTodo("one-off", {.title = "Old"});
    exec(c.arrange);
    const auto todos = allTodos();
    const auto series = allSeries();
    // One second on, any write that survived would differ from the snapshot in its updatedAt.
    time.advance(std::chrono::seconds(1));
    EXPECT_ANY_THROW(await(c.operation()));
    EXPECT_EQ(allTodos(), todos);
    EXPECT_EQ(allSeries(), series);
    // A failed operation makes no reminder call and announces no write, so neither reminders nor
    // listeners see a change that was undone.
    EXPECT_TRUE(reminders.calls.empty());
    EXPECT_EQ(takeWrites(), 0);
  }
}

}  // namespace
}  // namespace kelvara
