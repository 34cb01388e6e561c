/*
 * Checks the task list's model functions with fixed rows and a fixed clock: how rows fall into the
 * current, future and child groups, which tone a deadline gets, the due, reminder, badge and count
 * texts in English and Chinese, how a completion is decided, the row menu, reordering, the list's
 * view state and where the focus goes when a row leaves. Rows are built by small helpers whose ids
 * double as titles, so results compare as plain id lists. Texts are checked against both
 * localizations with matching clock styles.
 */
#include "app/features/tasks/task_list_model.h"

#include <gtest/gtest.h>

#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_zh.h"
#include "tests/data/models/models_test_support.h"

namespace kelvara {
namespace {

using testing::ScopedEnv;

// Each text is checked in both languages, so English and Chinese wording and pluralization are
// covered together.
const AppLocalizationsEn kEn;
const AppLocalizationsZh kZh;
// Friday 14 March 2025, 10:00 local.
const DateTime kNow = DateTime::local(2025, 3, 14, 10, 0);

// The id doubles as the title; every other field keeps TaskRow's defaults, so a test sets only
// what it checks.
TaskRow todo(std::string id, bool pinned = false) {
  TaskRow row;
  row.id = std::move(id);
  row.title = row.id;
  row.isPinned = pinned;
  return row;
}
// The date is a "YYYY-MM-DD" string and the time counts minutes after midnight: 9 * 60 + 5 is
// shown as "09:05".
TaskRow due(std::string id, std::string date, std::optional<int64_t> time = std::nullopt) {
  TaskRow row = todo(std::move(id));
  row.dueDate = std::move(date);
  row.dueTime = time;
  return row;
}
TaskRow child(std::string id, std::string parent, bool completed = false, int64_t pomodoros = 0) {
  TaskRow row = todo(std::move(id));
  row.parentId = std::move(parent);
  row.isCompleted = completed;
  row.completedPomodoros = pomodoros;
  return row;
}
// Keeps the order of the rows, so group orders can be compared directly.
std::vector<std::string> ids(const std::vector<TaskRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.id);
  return out;
}

TEST(TaskListModelTest, GroupsOpenParentsAndEveryLiveChild) {
  TaskRow done = todo("done");
  done.isCompleted = true;
  TaskRow gone = child("gone", "a");
  gone.deletedAt = kNow.instant();
  // "old" comes last here but is expected first, so the expected orders come from the grouping,
  // not from the input.
  const std::vector<TaskRow> list = {todo("a"), due("later", "2025-03-20"), done, child("a1", "a", true),
                                     gone, child("a2", "a"), due("old", "2025-03-13")};
  const TaskGroups groups = groupTasks(list, kNow);
  // The completed top-level "done" lands in no group, the deleted child "gone" is dropped, while
  // the completed child "a1" is still listed under its parent.
  EXPECT_EQ(ids(groups.current), (std::vector<std::string>{"old", "a"}));
  EXPECT_EQ(ids(groups.future), (std::vector<std::string>{"later"}));
  EXPECT_EQ(ids(groups.childrenByParent.at("a")), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(groups.overdueIds, (std::set<std::string>{"old"}));
  // An empty list gives groups equal to a default-constructed TaskGroups.
  EXPECT_EQ(groupTasks({}, kNow), TaskGroups{});
}

TEST(TaskListModelTest, DeadlineTones) {
  struct Case {
    std::string name;
    TaskRow todo;
    DeadlineTone tone;
  };
  TaskRow doneChild = due("c", "2025-03-13");
  doneChild.parentId = "p";
  doneChild.isCompleted = true;
  const std::vector<Case> cases = {
      {"timed 08:00 seen at 10:00", due("t", "2025-03-14", 8 * 60), DeadlineTone::error},
      {"whole day yesterday", due("t", "2025-03-13"), DeadlineTone::error},
      {"whole day today", due("t", "2025-03-14"), DeadlineTone::warning},
      {"23 h 59 min ahead", due("t", "2025-03-15", 9 * 60 + 59), DeadlineTone::warning},
      {"24 h ahead", due("t", "2025-03-15", 10 * 60), DeadlineTone::hint},
      {"completed sub-todo due yesterday", doneChild, DeadlineTone::hint},
      {"no deadline", todo("t"), DeadlineTone::hint},
      {"a date that does not parse", due("t", "soon"), DeadlineTone::hint},
  };
  for (const auto& c : cases) EXPECT_EQ(deadlineTone(c.todo, kNow), c.tone) << c.name;
  // A whole day turns red only at the next midnight.
  EXPECT_EQ(deadlineTone(due("t", "2025-03-14"), DateTime::local(2025, 3, 14, 23, 59)), DeadlineTone::warning);
  EXPECT_EQ(deadlineTone(due("t", "2025-03-14"), DateTime::local(2025, 3, 15)), DeadlineTone::error);
  EXPECT_STREQ(deadlineToneColorName(DeadlineTone::error), "kv_error");
  EXPECT_STREQ(deadlineToneColorName(DeadlineTone::warning), "kv_warning");
  EXPECT_STREQ(deadlineToneColorName(DeadlineTone::hint), "kv_hint");
}

TEST(TaskListModelTest, DueAndReminderTexts) {
  // The due text is month/day, with hours and minutes only when a time is set; no date or an
  // unparsable one gives no text.
  EXPECT_EQ(taskDueText(due("t", "2025-03-20", 9 * 60 + 5), ClockStyle{}), "03/20 09:05");
  EXPECT_EQ(taskDueText(due("t", "2025-03-20"), ClockStyle{}), "03/20");
  EXPECT_EQ(taskDueText(todo("t"), ClockStyle{}), std::nullopt);
  EXPECT_EQ(taskDueText(due("t", "soon"), ClockStyle{}), std::nullopt);
  struct Case {
    std::string name;
    TaskRow todo;
    DateTime reminder;
    std::string english;
    std::string chinese;
  };
  // Only a week before, a day before and the same day get a relative phrase; three days before
  // falls back to the date. Without a deadline the reminder shows its time alone when it is today,
  // relative to kNow, else date and time.
  const std::vector<Case> cases = {
      {"a week before", due("t", "2025-03-27"), DateTime::local(2025, 3, 20, 9), "1 week before 09:00",
       "提前一周 09:00"},
      {"the same day", due("t", "2025-03-20", 600), DateTime::local(2025, 3, 20, 9, 30), "Same day 09:30",
       "当天 09:30"},
      {"a day before", due("t", "2025-03-20"), DateTime::local(2025, 3, 19, 21), "1 day before 21:00",
       "前一天 21:00"},
      {"3 days before", due("t", "2025-03-23"), DateTime::local(2025, 3, 20, 9), "03/20 09:00", "03/20 09:00"},
      {"today without deadline", todo("t"), DateTime::local(2025, 3, 14, 18, 15), "18:15", "18:15"},
      {"another day without deadline", todo("t"), DateTime::local(2025, 3, 15, 18, 15), "03/15 18:15",
       "03/15 18:15"},
  };
  for (const auto& c : cases) {
    // Copied because the case table is const and the reminder is set per case.
    TaskRow row = c.todo;
    row.reminderAt = c.reminder.instant();
    EXPECT_EQ(taskReminderText(kEn, ClockStyle{"en"}, row, kNow), c.english) << c.name;
    EXPECT_EQ(taskReminderText(kZh, ClockStyle{"zh"}, row, kNow), c.chinese) << c.name;
  }
  // No reminder at all gives no text.
  EXPECT_EQ(taskReminderText(kEn, ClockStyle{"en"}, todo("t"), kNow), std::nullopt);
}

// 30 March 2025 has 23 hours in Berlin: the day before the 31st is still "1 day before".
TEST(TaskListModelTest, ReminderTextsCountCalendarDaysOverAClockChange) {
  // Sets TZ for this test only, so the local dates below fall on the Berlin clock change.
  ScopedEnv tz("TZ", "Europe/Berlin");
  const DateTime now = DateTime::local(2025, 3, 28, 10);
  TaskRow wholeDay = due("t", "2025-03-31");
  wholeDay.reminderAt = DateTime::local(2025, 3, 30, 9).instant();
  EXPECT_EQ(taskReminderText(kEn, ClockStyle{"en"}, wholeDay, now), "1 day before 09:00");
  EXPECT_EQ(taskReminderText(kZh, ClockStyle{"zh"}, wholeDay, now), "前一天 09:00");
  TaskRow timed = due("t", "2025-03-31", 10 * 60);
  timed.reminderAt = DateTime::local(2025, 3, 30, 10).instant();  // 23 hours before
  // Days are counted by calendar date, so 23 real hours still read as one day.
  EXPECT_EQ(taskReminderText(kEn, ClockStyle{"en"}, timed, now), "1 day before 10:00");
  TaskRow week = due("t", "2025-04-03");
  week.reminderAt = DateTime::local(2025, 3, 27, 9).instant();
  // 27 March to 3 April crosses the clock change and is still counted as one week.
  EXPECT_EQ(taskReminderText(kEn, ClockStyle{"en"}, week, now), "1 week before 09:00");
}

TEST(TaskListModelTest, BadgesCountsAndCompletion) {
  TaskRow parent = todo("p");
  parent.completedPomodoros = 2;
  parent.estimatedPomodoros = 4;
  const std::vector<TaskRow> children = {child("a", "p", false, 1), child("b", "p", true, 3)};
  // The parent's own 2 plus its children's 1 and 3 make 6 done against an estimate of 4, so the
  // count may exceed the estimate.
  EXPECT_EQ(pomodoroBadge(parent, children, false), "6/4");
  // With the third argument true and no estimate, only the done count is shown.
  EXPECT_EQ(pomodoroBadge(children[1], {}, true), "3");
  EXPECT_EQ(pomodoroBadge(todo("x"), {}, false), std::nullopt);
  TaskRow estimated = todo("e");
  estimated.estimatedPomodoros = 3;
  EXPECT_EQ(pomodoroBadge(estimated, {}, false), "0/3");

  const std::vector<TaskRow> three = {child("a", "p"), child("b", "p"), child("c", "p", true)};
  // Completed over total: one of three children done gives "1/3".
  EXPECT_EQ(subtaskCountText(kEn, three), "1/3 sub-todos");
  EXPECT_EQ(subtaskCountText(kZh, three), "1/3 小土豆");
  EXPECT_EQ(subtaskCountText(kEn, {}), std::nullopt);

  TaskRow done = todo("d");
  done.isCompleted = true;
  // A completed row is always uncompleted; an open parent with two unfinished children asks first
  // and carries the count 2.
  EXPECT_EQ(decideCompletion(done, three, false), (CompletionDecision{CompletionStep::uncomplete}));
  EXPECT_EQ(decideCompletion(todo("p"), three, false), (CompletionDecision{CompletionStep::askFirst, 2}));
  // Children that are all finished let the parent complete without asking.
  EXPECT_EQ(decideCompletion(todo("p"), {child("c", "p", true)}, false), (CompletionDecision{CompletionStep::complete}));
  EXPECT_EQ(decideCompletion(three[0], {}, true), (CompletionDecision{CompletionStep::complete}));
  // Singular and plural differ in both the noun and the pronoun.
  EXPECT_EQ(unfinishedChildrenText(kEn, 1), "This todo has 1 unfinished sub-todo. Mark it complete too?");
  EXPECT_EQ(unfinishedChildrenText(kEn, 2), "This todo has 2 unfinished sub-todos. Mark them complete too?");
  EXPECT_EQ(unfinishedChildrenText(kZh, 2), "这个土豆下还有 2 个子土豆未完成，是否一起标记完成？");
}

TEST(TaskListModelTest, MenuEntries) {
  auto values = [](const std::vector<TaskMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.value + ":" + e.label);
    return out;
  };
  // The pin label follows isPinned, and "add_sub" is left out when the third argument is true.
  EXPECT_EQ(values(taskMenuEntries(kEn, todo("t"), false)),
            (std::vector<std::string>{"pin:Pin", "edit:Edit", "add_sub:Add sub-todo", "delete:Delete"}));
  EXPECT_EQ(values(taskMenuEntries(kEn, todo("t", true), true)),
            (std::vector<std::string>{"pin:Unpin", "edit:Edit", "delete:Delete"}));
  EXPECT_EQ(values(taskMenuEntries(kZh, todo("t", true), false)),
            (std::vector<std::string>{"pin:取消置顶", "edit:编辑", "add_sub:添加小土豆", "delete:删除"}));
}

TEST(TaskListModelTest, ReorderStaysWithinThePinnedOrUnpinnedPart) {
  // Pinned first: P1 P2 | U1 U2 U3.
  const std::vector<TaskRow> list = {todo("P1", true), todo("P2", true), todo("U1"), todo("U2"), todo("U3")};
  struct Case {
    std::string name;
    size_t from, to;
    std::optional<std::vector<std::string>> order;
  };
  const std::vector<Case> cases = {
      {"unpinned above the pinned: first unpinned", 3, 0, std::vector<std::string>{"P1", "P2", "U2", "U1", "U3"}},
      {"pinned below the unpinned: last pinned", 0, 4, std::vector<std::string>{"P2", "P1", "U1", "U2", "U3"}},
      {"within the unpinned", 2, 4, std::vector<std::string>{"P1", "P2", "U2", "U3", "U1"}},
      {"clamped back to where it was", 2, 0, std::nullopt},
      {"dropped on its place", 1, 1, std::nullopt},
      {"an index past the end", 9, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = reorderedSiblings(list, c.from, c.to);
    ASSERT_EQ(result.has_value(), c.order.has_value()) << c.name;
    if (result) EXPECT_EQ(ids(*result), *c.order) << c.name;
  }
  // A Current list whose deadline groups interleave pinned and unpinned todos: the clamp goes
  // by position, 0..P-1 and P..end.
  const std::vector<TaskRow> interleaved = {todo("U1"), todo("P1", true), todo("U2"), todo("P2", true)};
  // Two pinned rows make positions 0 and 1 the pinned part whichever rows hold them: U1 aimed at 3
  // stays in 2..3 and moves to the end, P2 aimed at 0 goes to the front.
  EXPECT_EQ(ids(*reorderedSiblings(interleaved, 0, 3)), (std::vector<std::string>{"P1", "U2", "P2", "U1"}));
  EXPECT_EQ(ids(*reorderedSiblings(interleaved, 3, 0)), (std::vector<std::string>{"P2", "U1", "P1", "U2"}));
}

TEST(TaskListModelTest, ViewStateFollowsTheSection) {
  TaskListViewState state;
  // The future section starts expanded.
  EXPECT_TRUE(state.futureExpanded());
  state.toggleFuture();
  EXPECT_FALSE(state.futureExpanded());
  // Shown children are kept per section (false for current, true for future) and per id.
  state.toggleChildren(false, "a");
  state.toggleChildren(true, "b");
  EXPECT_TRUE(state.childrenShown(false, "a"));
  EXPECT_FALSE(state.childrenShown(true, "a"));
  TaskGroups groups;
  groups.current = {todo("a")};
  groups.future = {todo("c")};
  // Prune keeps an id only while its section still lists it: "b" was shown in future, which now
  // holds only "c".
  state.prune(groups);
  EXPECT_TRUE(state.childrenShown(false, "a"));
  EXPECT_FALSE(state.childrenShown(true, "b"));  // left its section: forgotten
  EXPECT_EQ(taskListTexts(kEn).overdue, "Overdue");
  EXPECT_EQ(taskListTexts(kZh).overdue, "已过DDL");
  // The count is appended in parentheses.
  EXPECT_EQ(sectionTitle("Current", 3), "Current (3)");
}

}  // namespace
TEST(TaskListModel, TheFocusOfARowThatLeftGoesToTheNextRowStillListedElseThePrevious) {
  struct Case {
    const char* name;
    std::vector<std::string> before, after;
    std::string gone;
    std::optional<std::string> expected;
  };
  // The next row before still listed wins, skipping rows that left too; otherwise the nearest
  // earlier one; nothing when no earlier row remains or the row was never listed.
  const std::vector<Case> cases{
      {"the next row", {"a", "b", "c"}, {"a", "c"}, "b", "c"},
      {"the first row", {"a", "b", "c"}, {"b", "c"}, "a", "b"},
      {"the last row: the one before", {"a", "b", "c"}, {"a", "b"}, "c", "b"},
      {"the next one left too", {"a", "b", "c", "d"}, {"a", "d"}, "b", "d"},
      {"all after it left", {"a", "b", "c"}, {"a"}, "b", "a"},
      {"a new row in its place is not a neighbour", {"a", "b"}, {"x"}, "a", std::nullopt},
      {"the only row", {"a"}, {}, "a", std::nullopt},
      {"not listed before", {"a", "b"}, {"a", "b"}, "z", std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the failing case in the gtest output.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(focusAfterLeaving(c.before, c.after, c.gone), c.expected);
  }
}

}  // namespace kelvara
