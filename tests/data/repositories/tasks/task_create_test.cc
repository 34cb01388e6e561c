#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/base/uuid.h"
#include "app/data/local/database_error.h"
#include "tests/support/todo_repository_fixture.h"

namespace kelvara {
namespace {

using testing::localInstant;
using testing::TodoRepositoryTest;

TEST_F(TodoRepositoryTest, CreateSplitsHashtagsOffTheTitle) {
  struct Case {
    std::string text;
    std::string title;
    std::optional<std::string> tags;
  };
  // Tags are lower-cased and kept once each in first-seen order, so #A #a #B gives a,b. A tag
  // needs the start of the text or whitespace before its #, so me#work and the #b glued to #a stay
  // in the title. A tag ends at the first character outside its set, so #café leaves é behind.
  // Removing a tag collapses the blanks around it to one (a  b #x   c gives a b c); without one,
  // inner blanks stay. Both ends are trimmed.
  const std::vector<Case> cases = {
      {"Plan #Work the #work trip #工作", "Plan the trip", "work,工作"},
      {"mail me#work", "mail me#work", std::nullopt},
      {"#a#b x", "#b x", "a"},
      {"Fix #issue-12 now", "Fix now", "issue-12"},
      {"try #café", "try é", "caf"},
      {"#work", "", "work"},
      {"#A #a #B", "", "a,b"},
      {"  keep   inner  blanks ", "keep   inner  blanks", std::nullopt},
      {"a  b #x   c", "a b c", "x"},
      // Trailing punctuation ends a tag and stays in the title.
      {"call mum #home!", "call mum !", "home"},
      {"done #work.", "done .", "work"},
      {"#工作，明天", "，明天", "工作"},
      // CJK: a tag needs whitespace before its "#"; ideographs and ASCII mix inside one tag.
      {"学习#中文", "学习#中文", std::nullopt},
      {"学习 #中文abc 今天", "学习 今天", "中文abc"},
      // The ends of the ideograph range are tag characters, their neighbours are not.
      {"x #\u4e00\u9fff", "x", "\u4e00\u9fff"},
      {"x #\u4dff", "x #\u4dff", std::nullopt},
      {"x #\ua000", "x #\ua000", std::nullopt},
      {"x #ab\ua000", "x \ua000", "ab"},
      // Whitespace beyond ASCII opens a tag.
      {"ideographic\u3000#标签", "ideographic", "标签"},
      {"no-break\u00a0#nb end", "no-break end", "nb"},
      {"bom\ufeff#b", "bom", "b"},
      {"#Ünïcode", "#Ünïcode", std::nullopt},
      {"emoji #🍅", "emoji #🍅", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TaskRow created = await(repo.create(c.text));
    EXPECT_EQ(created.title, c.title);
    EXPECT_EQ(created.tags, c.tags);
    // The returned row must equal the stored one.
    EXPECT_EQ(todo(created.id), created);
  }
  EXPECT_EQ(takeWrites(), static_cast<int>(cases.size()));
}

TEST(TagsText, JoinsTagsWithCommasAndSplitsThemDroppingEmptyPieces) {
  using Tags = std::vector<std::string>;
  EXPECT_EQ(TaskRepository::encodeTags({"a", "b"}), "a,b");
  EXPECT_EQ(TaskRepository::encodeTags({"工作"}), "工作");
  EXPECT_EQ(TaskRepository::encodeTags({}), "");
  // Empty pieces from leading, doubled or trailing commas are dropped, and a missing text decodes
  // like an empty one.
  const std::vector<std::pair<std::optional<std::string>, Tags>> cases = {
      {std::nullopt, {}}, {"", {}}, {"a,,b,", {"a", "b"}}, {",x", {"x"}}, {",,", {}}, {"work,工作", {"work", "工作"}},
  };
  for (const auto& [text, tags] : cases) EXPECT_EQ(TaskRepository::decodeTags(text), tags) << text.value_or("none");
}

TEST_F(TodoRepositoryTest, CreateStoresTheNewTodoWithItsDeadlineAndOwner) {
  auth.signIn("u1");
  const Instant reminder = localInstant(2025, 3, 6, 8, 0);
  // The deadline splits into a date and minutes after midnight: 09:30 gives 570.
  const TaskRow timed = await(repo.create("Report #work", {.notes = "draft",
                                                           .estimatedPomodoros = int64_t{3},
                                                           .deadline = DateTime::local(2025, 3, 6, 9, 30),
                                                           .reminderAt = DateTime::localFromInstant(reminder)}));
  EXPECT_EQ(timed.title, "Report");
  EXPECT_EQ(timed.notes, "draft");
  EXPECT_EQ(timed.estimatedPomodoros, 3);
  EXPECT_EQ(timed.dueDate, "2025-03-06");
  EXPECT_EQ(timed.dueTime, 570);
  EXPECT_EQ(timed.reminderAt, reminder);
  EXPECT_EQ(timed.userId, "u1");
  EXPECT_EQ(timed.createdAt, now());
  EXPECT_EQ(timed.updatedAt, now());
  EXPECT_FALSE(timed.syncedAt);
  EXPECT_FALSE(timed.isCompleted);
  EXPECT_FALSE(timed.isPinned);
  EXPECT_FALSE(timed.seriesId);
  EXPECT_EQ(timed.completedPomodoros, 0);
  // A 36-character UUID text holds its version digit at index 14.
  EXPECT_EQ(timed.id.size(), 36u);
  EXPECT_EQ(timed.id[14], '4') << "a random (version 4) id";

  const TaskRow allDay =
      await(repo.create("Pay rent", {.deadline = DateTime::local(2025, 3, 31, 17, 45), .deadlineIsDateOnly = true}));
  EXPECT_EQ(allDay.dueDate, "2025-03-31");
  EXPECT_FALSE(allDay.dueTime);
  EXPECT_EQ(takeWrites(), 2);
}

TEST_F(TodoRepositoryTest, SubTodosKeepNoTagsAndCannotRepeat) {
  const TaskRow parent = await(repo.create("Trip #travel"));
  const TaskRow child = await(repo.create("buy #milk", {.parentId = parent.id}));
  EXPECT_EQ(child.title, "buy");
  EXPECT_FALSE(child.tags);
  EXPECT_EQ(child.parentId, parent.id);
  const TaskRow notRepeating = await(repo.create("pack", {.parentId = parent.id, .repeatType = "none"}));
  EXPECT_EQ(notRepeating.parentId, parent.id);
  EXPECT_FALSE(notRepeating.seriesId);
  EXPECT_EQ(takeWrites(), 3);

  const int64_t before = countRows("tasks");
  try {
    (void)await(repo.create("water #plants", {.parentId = parent.id, .repeatType = "daily"}));
    FAIL() << "a repeating sub-todo was planted";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()), "Sub-tasks cannot repeat independently — repeats are parent-only. parentId=" +
                                             parent.id + ", repeatType=daily");
  }
  EXPECT_EQ(countRows("tasks"), before);
  EXPECT_EQ(countRows("task_series"), 0);
  EXPECT_EQ(takeWrites(), 0);
}

TEST_F(TodoRepositoryTest, CreateOfARepeatingTodoPlantsTheSeriesWithItsFirstOccurrence) {
  auth.signIn("u1");
  const TaskRow older = await(repo.create("older"));  // sort order 0
  // Wednesday 5 March; a weekly rule on Mondays without deadline starts on Monday 10 March.
  const TaskRow first = await(repo.create("Standup #work #team", {.notes = "room 2",
                                                                  .estimatedPomodoros = int64_t{1},
                                                                  .repeatType = "weekly",
                                                                  .repeatDays = std::vector<int64_t>{1},
                                                                  .endsOn = DateTime::local(2025, 6, 30, 12, 0),
                                                                  .maxCount = int64_t{10}}));
  ASSERT_TRUE(first.seriesId);
  EXPECT_EQ(first.dueDate, "2025-03-10");
  EXPECT_EQ(first.occurrenceDate, "2025-03-10");
  EXPECT_FALSE(first.dueTime);
  EXPECT_EQ(first.sortOrder, -1000);
  EXPECT_EQ(first.tags, "work,team");
  // The first occurrence's id is name-based on the series id and the occurrence date in ISO form.
  EXPECT_EQ(first.id, uuidV5(kUuidNamespaceUrl, *first.seriesId + "|2025-03-10T00:00:00.000Z"));
  const TaskSeriesRow series = seriesRow(*first.seriesId);
  EXPECT_EQ(series.title, "Standup");
  EXPECT_EQ(series.notes, "room 2");
  EXPECT_EQ(series.estimatedPomodoros, 1);
  EXPECT_EQ(series.tags, "work,team");
  EXPECT_EQ(series.repeatType, "weekly");
  EXPECT_EQ(series.repeatDays, "[1]");
  // endsOn keeps only the date part of the time passed in.
  EXPECT_EQ(series.endsOn, "2025-06-30");
  EXPECT_EQ(series.maxCount, 10);
  EXPECT_EQ(series.userId, "u1");
  EXPECT_FALSE(series.reminderDaysBefore);
  EXPECT_FALSE(series.endedAt);
  EXPECT_FALSE(series.syncedAt);

  // With a deadline and a reminder the day before, the timing is taken from them.
  const Instant reminder = localInstant(2025, 3, 9, 20, 0);
  // A reminder at 2025-03-09 20:00 against a deadline of 2025-03-11 07:15 gives dueTime 435 (7 ×
  // 60 + 15), reminderDaysBefore 2 and reminderTime 1200 (20:00).
  const TaskRow timed = await(repo.create("Gym", {.deadline = DateTime::local(2025, 3, 11, 7, 15),
                                                  .reminderAt = DateTime::localFromInstant(reminder),
                                                  .repeatType = "daily"}));
  EXPECT_EQ(timed.occurrenceDate, "2025-03-11");
  EXPECT_EQ(timed.dueTime, 435);
  EXPECT_EQ(timed.reminderAt, reminder);
  const TaskSeriesRow timing = seriesRow(*timed.seriesId);
  EXPECT_EQ(timing.dueTime, 435);
  EXPECT_EQ(timing.reminderDaysBefore, 2);
  EXPECT_EQ(timing.reminderTime, 1200);
  EXPECT_FALSE(timing.repeatDays);
  EXPECT_EQ(takeWrites(), 3);
  EXPECT_EQ(reminders.takeLog(), (std::vector<std::string>{"-" + older.id, "-" + first.id, "+" + timed.id}));
}

TEST_F(TodoRepositoryTest, AFailedPlantingLeavesNeitherSeriesNorOccurrence) {
  // Refusing every insert into tasks makes the occurrence insert fail after the series insert, and
  // both must be rolled back.
  exec("CREATE TEMP TRIGGER refuse_todo BEFORE INSERT ON tasks BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW((void)await(repo.create("Gym", {.repeatType = "daily"})), DatabaseError);
  EXPECT_EQ(countRows("task_series"), 0);
  EXPECT_EQ(countRows("tasks"), 0);
  EXPECT_EQ(takeWrites(), 0);
  EXPECT_TRUE(reminders.calls.empty());

  // Text that the store refuses is a clear error, and nothing is kept either.
  exec("DROP TRIGGER refuse_todo");
  EXPECT_THROW((void)await(repo.create("bad \xff text", {.repeatType = "daily"})), IntegrityError);
  EXPECT_EQ(countRows("task_series"), 0);
  EXPECT_EQ(takeWrites(), 0);
}

}  // namespace
}  // namespace kelvara
