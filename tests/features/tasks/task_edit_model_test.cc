#include "app/features/tasks/task_edit_model.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/data/models/app_settings.h"
#include "app/features/tasks/schedule_model.h"
#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {
namespace {

const AppLocalizationsEn kEn;
const AppLocalizationsZh kZh;
// Wednesday 12 March 2025, 10:00: the model's today for deadlines that fall back to the current
// day.
const DateTime kNow = DateTime::local(2025, 3, 12, 10, 0);

// All helper dates are local times in 2025; the hour and minute default to midnight, which is also
// how whole-day deadlines are written.
DateTime at(int m, int d, int h = 0, int min = 0) { return DateTime::local(2025, m, d, h, min); }

TaskRow todo(std::string id, std::string title, std::optional<std::string> tags = std::nullopt) {
  TaskRow row;
  row.id = std::move(id);
  row.title = std::move(title);
  row.tags = std::move(tags);
  return row;
}

TaskSeriesRow waterPlants() {
  TaskSeriesRow series;
  series.id = "s1";
  series.title = "Water plants";
  series.notes = "by the window";
  series.estimatedPomodoros = 2;
  series.tags = "home";
  series.repeatType = "weekly";
  // repeatDays and endsOn are stored as text, a bracketed list and a year-month-day date, and the
  // model parses them when it opens.
  series.repeatDays = "[1,3]";
  // Stored times are minutes after midnight: dueTime 540 is 09:00 and reminderTime 510 is 08:30.
  // reminderDaysBefore 0 puts the reminder on the due day itself.
  series.dueTime = 9 * 60;
  series.reminderDaysBefore = 0;
  series.reminderTime = 8 * 60 + 30;
  series.endsOn = "2025-12-31";
  return series;
}

// The occurrence differs from its series in title, tags, due time (10:00) and reminder (09:50),
// which lets the tests tell whether the instance or the series was read.
TaskRow occurrence() {
  TaskRow row = todo("t1", "Water plants (old)", "home,old");
  row.seriesId = "s1";
  row.occurrenceDate = "2025-03-17";
  row.dueDate = "2025-03-17";
  row.dueTime = 10 * 60;
  row.reminderAt = at(3, 17, 9, 50).instant();
  return row;
}

// ScheduleResult fields are, in order: deadline, whole-day flag, repeat type, repeat days, end
// date and count. weekly() is Mondays and Wednesdays at 09:00 from 17 March, for 10 times.
ScheduleResult weekly() { return {at(3, 17, 9), false, "weekly", std::vector<int64_t>{1, 3}, std::nullopt, 10}; }
ScheduleResult oneOff(DateTime deadline, bool wholeDay) { return {deadline, wholeDay}; }

TEST(TaskEditModelTest, HeadingsSubtasksAndScopeNames) {
  EXPECT_EQ(TaskEditModel({}, kNow).heading(kEn), "Plant a todo");
  EXPECT_EQ(TaskEditModel({std::nullopt, "p"}, kNow).heading(kEn), "Plant a sub-todo");
  EXPECT_EQ(TaskEditModel({todo("t", "x")}, kNow).heading(kEn), "Edit todo");
  EXPECT_EQ(TaskEditModel({todo("t", "x")}, kNow).heading(kZh), "编辑土豆");
  TaskRow child = todo("c", "child");
  child.parentId = "p";
  EXPECT_TRUE(TaskEditModel({child}, kNow).isSubtask());
  EXPECT_FALSE(TaskEditModel({child}, kNow).repeatAllowed());
  EXPECT_FALSE(TaskEditModel({std::nullopt, "p"}, kNow).repeatAllowed());
  EXPECT_FALSE(TaskEditModel({occurrence(), std::nullopt, RepeatEditMode::thisInstance}, kNow).repeatAllowed());
  EXPECT_TRUE(TaskEditModel({occurrence(), std::nullopt, RepeatEditMode::series, waterPlants()}, kNow).repeatAllowed());
  // toString gives the enum value in Type.value form.
  EXPECT_EQ(toString(RepeatEditMode::thisInstance), "RepeatEditMode.thisInstance");
  EXPECT_EQ(toString(RepeatEditMode::series), "RepeatEditMode.series");
  TaskSeriesRow ended = waterPlants();
  ended.endedAt = kNow.instant();
  TaskSeriesRow deleted = waterPlants();
  deleted.deletedAt = kNow.instant();
  // A series counts as active only when it exists and is neither ended nor deleted.
  EXPECT_TRUE(isActiveSeries(waterPlants()));
  EXPECT_FALSE(isActiveSeries(ended));
  EXPECT_FALSE(isActiveSeries(deleted));
  EXPECT_FALSE(isActiveSeries(std::nullopt));
}

TEST(TaskEditModelTest, OpensWithTheTodoOrTheSeries) {
  TaskEditModel plain({todo("t", "Buy milk", "work,home")}, kNow);
  // Stored tags come back as hash words in front of the title, in stored order, so saving the
  // unchanged text keeps the same tags.
  EXPECT_EQ(plain.initialTitle(), "#work #home Buy milk");
  EXPECT_EQ(plain.initialNotes(), "");
  EXPECT_EQ(plain.schedule(), TaskEditSchedule{});

  TaskEditModel instance({occurrence(), std::nullopt, RepeatEditMode::thisInstance}, kNow);
  // Editing one instance reads the occurrence: its own title and tags, its 10:00 due time and
  // 09:50 reminder, and no repeat fields.
  EXPECT_EQ(instance.initialTitle(), "#home #old Water plants (old)");
  EXPECT_EQ(instance.schedule().deadline, at(3, 17, 10));
  EXPECT_EQ(instance.schedule().reminder, at(3, 17, 9, 50));
  EXPECT_FALSE(instance.schedule().repeatType);

  TaskEditModel series({occurrence(), std::nullopt, RepeatEditMode::series, waterPlants()}, kNow);
  // Editing the series reads the series instead. That gives its title, notes, estimate and tags;
  // the occurrence's date, 17 March, at the series time of 09:00; an 08:30 reminder on the same
  // day; and the 31 December end date.
  EXPECT_EQ(series.initialTitle(), "#home Water plants");
  EXPECT_EQ(series.initialNotes(), "by the window");
  EXPECT_EQ(series.estimate(), 2);
  const TaskEditSchedule expected{at(3, 17, 9), false, at(3, 17, 8, 30), "weekly", std::vector<int64_t>{1, 3},
                                  at(12, 31), std::nullopt};
  EXPECT_EQ(series.schedule(), expected);

  // A whole-day series without a due date on the todo: today, the whole day.
  TaskSeriesRow wholeDay = waterPlants();
  wholeDay.dueTime.reset();
  wholeDay.reminderDaysBefore.reset();
  TaskRow undated = todo("t2", "x");
  undated.seriesId = "s1";
  TaskEditModel today({undated, std::nullopt, RepeatEditMode::series, wholeDay}, kNow);
  EXPECT_EQ(today.schedule().deadline, at(3, 12));
  EXPECT_TRUE(today.schedule().wholeDay);
  EXPECT_FALSE(today.schedule().reminder);

  // Stored values that do not parse open as absent.
  TaskRow badDate = todo("t3", "x");
  badDate.dueDate = "someday";
  // A due date of someday does not parse, so the deadline opens absent rather than as an error.
  EXPECT_FALSE(TaskEditModel({badDate}, kNow).schedule().deadline);
  TaskSeriesRow badDays = waterPlants();
  badDays.repeatDays = "Mon,Wed";
  badDays.endsOn = "never";
  TaskEditModel broken({occurrence(), std::nullopt, RepeatEditMode::series, badDays}, kNow);
  EXPECT_FALSE(broken.schedule().repeatDays);
  EXPECT_FALSE(broken.schedule().endsOn);
  // The deadline still comes from the occurrence date and the series time; only the unreadable
  // days and end date are dropped.
  EXPECT_EQ(broken.schedule().deadline, at(3, 17, 9));
}

TEST(TaskEditModelTest, EstimateStepper) {
  TaskEditModel model({}, kNow);
  // The estimate is optional. Lowering it from none does nothing, raising it from none starts at
  // 1, and lowering it from 1 clears it.
  EXPECT_FALSE(model.canLowerEstimate());
  model.lowerEstimate();
  EXPECT_EQ(model.estimate(), std::nullopt);
  model.raiseEstimate();
  EXPECT_EQ(model.estimate(), 1);
  for (int i = 0; i < 30; ++i) model.raiseEstimate();
  EXPECT_EQ(model.estimate(), 31);  // no upper bound
  for (int i = 0; i < 30; ++i) model.lowerEstimate();
  EXPECT_EQ(model.estimate(), 1);
  model.lowerEstimate();
  EXPECT_EQ(model.estimate(), std::nullopt);
}

TEST(TaskEditModelTest, PickingAndClearingTheSchedule) {
  TaskEditModel model({}, kNow);
  EXPECT_FALSE(model.canClearSchedule());
  model.setReminder(at(3, 13, 7));
  // A reminder set by hand before a deadline is picked does not survive: the timed 10:00 deadline
  // on 20 March gets the default reminder 30 minutes before it.
  model.applySchedule(oneOff(at(3, 20, 10), false), AppSettings{});
  EXPECT_EQ(model.schedule().reminder, at(3, 20, 9, 30));  // the default replaces the old one
  EXPECT_TRUE(model.canClearSchedule());
  model.applySchedule(weekly(), AppSettings{});
  // clearSchedule drops the deadline, the reminder and the repeat fields, which leaves the empty
  // TaskEditSchedule.
  model.clearSchedule();
  EXPECT_EQ(model.schedule(), TaskEditSchedule{});
  EXPECT_FALSE(model.canClearSchedule());
  AppSettings noDefault;
  // With dateOnlyReminderDaysBefore at -1, as noDefault, a whole-day deadline gets no reminder,
  // and the reminder set by hand on 13 March is dropped as well.
  noDefault.dateOnlyReminderDaysBefore = -1;
  model.setReminder(at(3, 13, 7));
  model.applySchedule(oneOff(at(3, 20), true), noDefault);
  EXPECT_FALSE(model.schedule().reminder);
}

TEST(TaskEditModelTest, ScheduleSummaries) {
  struct Case {
    ScheduleResult schedule;
    std::string english;
    std::string chinese;
  };
  // A summary joins the rule, the time or all day, and the end with a middle dot. The end shows a
  // count or an until date; when both are set the count is shown, as in the daily case.
  const std::vector<Case> cases = {
      {weekly(), "Weekly on Mon/Wed 09:00 · 10 times", "每周一/三 09:00 · 共 10 次"},
      {{at(4, 1), true, "monthly", std::vector<int64_t>{1, 15}, at(12, 31), std::nullopt},
       "Monthly on the 1st、15th all day · until 12/31", "每月1号、15号 全天 · 至 12/31"},
      {oneOff(at(3, 5), true), "03/05 all day", "03/05 全天"},
      {oneOff(at(3, 5, 14, 30), false), "03/05 14:30", "03/05 14:30"},
      {{at(4, 1, 7, 5), false, "daily", std::nullopt, at(12, 31), 3}, "Daily 07:05 · 3 times", "每天 07:05 · 共 3 次"},
      {{at(4, 1, 7, 5), false, "weekly", std::nullopt, std::nullopt, std::nullopt}, "Weekly 07:05", "每周 07:05"},
      {{at(4, 1), true, "yearly", std::nullopt, std::nullopt, std::nullopt}, "Yearly all day", "每年 全天"},
  };
  for (const auto& c : cases) {
    TaskEditModel model({}, kNow);
    model.applySchedule(c.schedule, AppSettings{});
    EXPECT_EQ(model.scheduleSummary(kEn, ClockStyle{"en"}), c.english);
    EXPECT_EQ(model.scheduleSummary(kZh, ClockStyle{"zh"}), c.chinese);
  }
  // With no schedule applied there is nothing to summarise, so the result is empty.
  EXPECT_EQ(TaskEditModel({}, kNow).scheduleSummary(kEn, ClockStyle{"en"}), std::nullopt);
}

TEST(TaskEditModelTest, TitlesAndTagsOfAnExistingTodo) {
  struct Case {
    std::optional<std::string> oldTags;
    std::string typed;
    std::string title;
    std::optional<std::string> tags;
  };
  // Typed hash words become the tag list, in written order, lowercased, without duplicates and
  // removed from the title. With no hash word, tags are written as null.
  const std::vector<Case> cases = {
      {"a,b,c", "#a #b #c Buy milk", "Buy milk", "a,b,c"},  // as the sheet opens
      {"a,b,c", "#a #b Buy milk", "Buy milk", "a,b"},        // deleting #c removes the tag
      {"a,b,c", "#c #a Buy milk", "Buy milk", "c,a"},        // in the order they are written
      {"a,b", "Buy milk", "Buy milk", std::nullopt},         // every tag deleted
      {"a,b,c", "  #a  ", "", "a"},                          // only tags: not blank
      {"a", "#B new #c #b", "new", "b,c"},
      {std::nullopt, "Plain", "Plain", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TaskEditModel model({todo("t", "old", c.oldTags)}, kNow);
    const auto plan = model.planSave(c.typed, "");
    ASSERT_TRUE(plan);
    const auto& update = std::get<UpdateTask>(*plan);
    EXPECT_EQ(update.changes.title, Value<std::string>(c.title));
    EXPECT_EQ(update.changes.tags, Value<std::optional<std::string>>(c.tags));
  }
  TaskRow child = todo("c", "old");
  child.parentId = "p";
  const auto plan = TaskEditModel({child}, kNow).planSave(" #x Milk ", "");
  const auto& update = std::get<UpdateTask>(*plan);
  EXPECT_EQ(update.changes, (TasksCompanion{.title = std::string("#x Milk"),
                                            .notes = std::optional<std::string>(),
                                            .estimatedPomodoros = std::optional<int64_t>(),
                                            .dueDate = std::optional<std::string>(),
                                            .dueTime = std::optional<int64_t>(),
                                            .reminderAt = std::optional<Instant>()}));
}

TEST(TaskEditModelTest, BlankTitlesSaveNothing) {
  for (const char* typed : {"", "   ", "\t\n", "\u3000"}) {
    EXPECT_FALSE(TaskEditModel({}, kNow).planSave(typed, "notes")) << typed;
    EXPECT_FALSE(TaskEditModel({todo("t", "x")}, kNow).planSave(typed, "notes")) << typed;
  }
}

// Each situation goes to exactly one repository call, with exactly these arguments.
TEST(TaskEditModelTest, SaveRouting) {
  using Check = std::function<void(const TaskSavePlan&)>;
  struct Case {
    std::string name;
    TaskEditInputs inputs;
    std::function<void(TaskEditModel&)> edit;
    std::string title;
    std::string notes;
    Check check;
  };
  // An unchanged single-instance edit writes back the occurrence's own date, its 600-minute
  // (10:00) time and its 09:50 reminder. Tags are null because the typed title has no hash word.
  const TasksCompanion instanceChanges{.title = std::string("Water"),
                                       .notes = std::optional<std::string>("note"),
                                       .estimatedPomodoros = std::optional<int64_t>(),
                                       .dueDate = std::optional<std::string>("2025-03-17"),
                                       .dueTime = std::optional<int64_t>(600),
                                       .reminderAt = std::optional<Instant>(at(3, 17, 9, 50).instant()),
                                       .tags = std::optional<std::string>()};
  // The fields every series-level save writes: tags 'new' from the typed hash word, the estimate 2
  // kept from the series, and null notes from the empty typed notes.
  const TaskSeriesCompanion seriesShared{.title = std::string("Water"),
                                         .notes = std::optional<std::string>(),
                                         .estimatedPomodoros = std::optional<int64_t>(2),
                                         .tags = std::optional<std::string>("new")};
  TaskRow child = todo("c", "child");
  child.parentId = "p";
  const std::vector<Case> cases = {
      {"plant", {}, [](TaskEditModel& m) { m.raiseEstimate(); m.raiseEstimate(); m.applySchedule(weekly(), {}); },
       " #work Call mum ", "  ", [](const TaskSavePlan& plan) {
         const auto& p = std::get<PlantTask>(plan);
         EXPECT_EQ(p.title, "#work Call mum");
         EXPECT_EQ(p.options.notes, std::nullopt);
         EXPECT_EQ(p.options.estimatedPomodoros, 2);
         EXPECT_EQ(p.options.parentId, std::nullopt);
         // The weekly schedule gives the deadline of 17 March at 09:00 and the default reminder
         // for a timed deadline, 30 minutes earlier.
         EXPECT_EQ(p.options.deadline, at(3, 17, 9));
         EXPECT_FALSE(p.options.deadlineIsDateOnly);
         EXPECT_EQ(p.options.reminderAt, at(3, 17, 8, 30));
         EXPECT_EQ(p.options.repeatType, "weekly");
         EXPECT_EQ(p.options.repeatDays, (std::vector<int64_t>{1, 3}));
         EXPECT_EQ(p.options.endsOn, std::nullopt);
         EXPECT_EQ(p.options.maxCount, 10);
       }},
      {"plant a sub-todo", {std::nullopt, "p"}, [](TaskEditModel& m) { m.applySchedule(oneOff(at(3, 20), true), {}); },
       "#x Milk", " two\nlines ", [](const TaskSavePlan& plan) {
         const auto& p = std::get<PlantTask>(plan);
         EXPECT_EQ(p.title, "#x Milk");
         // Notes are trimmed at both ends but keep their inner line break.
         EXPECT_EQ(p.options.notes, "two\nlines");
         EXPECT_EQ(p.options.parentId, "p");
         EXPECT_EQ(p.options.deadline, at(3, 20));
         EXPECT_TRUE(p.options.deadlineIsDateOnly);
         // A whole-day deadline gets the default reminder at 09:00 on the day itself.
         EXPECT_EQ(p.options.reminderAt, at(3, 20, 9));
         EXPECT_EQ(p.options.repeatType, std::nullopt);
       }},
      {"a one-off becomes a series", {todo("t", "old", "a")}, [](TaskEditModel& m) { m.applySchedule(weekly(), {}); },
       "Run #b", "", [](const TaskSavePlan& plan) {
         const auto& c = std::get<ConvertToRepeat>(plan);
         EXPECT_EQ(c.id, "t");
         EXPECT_EQ(c.changes, (TasksCompanion{.title = std::string("Run"),
                                              .notes = std::optional<std::string>(),
                                              .estimatedPomodoros = std::optional<int64_t>(),
                                              .dueDate = std::optional<std::string>("2025-03-17"),
                                              .dueTime = std::optional<int64_t>(540),
                                              .reminderAt = std::optional<Instant>(at(3, 17, 8, 30).instant()),
                                              .tags = std::optional<std::string>("b")}));
         EXPECT_EQ(c.repeatType, "weekly");
         EXPECT_EQ(c.repeatDays, (std::vector<int64_t>{1, 3}));
         EXPECT_EQ(c.endsOn, std::nullopt);
         EXPECT_EQ(c.maxCount, 10);
       }},
      {"a plain update", {todo("t", "old")}, [](TaskEditModel& m) { m.applySchedule(oneOff(at(3, 5), true), {}); },
       "New", "", [](const TaskSavePlan& plan) {
         const auto& u = std::get<UpdateTask>(plan);
         EXPECT_EQ(u.id, "t");
         // A whole-day update writes the date with no time, and the reminder at 09:00 on that day.
         EXPECT_EQ(u.changes, (TasksCompanion{.title = std::string("New"),
                                              .notes = std::optional<std::string>(),
                                              .estimatedPomodoros = std::optional<int64_t>(),
                                              .dueDate = std::optional<std::string>("2025-03-05"),
                                              .dueTime = std::optional<int64_t>(),
                                              .reminderAt = std::optional<Instant>(at(3, 5, 9).instant()),
                                              .tags = std::optional<std::string>()}));
       }},
      {"this instance only", {occurrence(), std::nullopt, RepeatEditMode::thisInstance}, [](TaskEditModel&) {},
       "Water", "note", [&](const TaskSavePlan& plan) {
         const auto& u = std::get<UpdateTask>(plan);
         EXPECT_EQ(u.id, "t1");
         EXPECT_EQ(u.changes, instanceChanges);
       }},
      {"a sub-todo never converts", {child}, [](TaskEditModel& m) { m.applySchedule(weekly(), {}); }, "child", "",
       [](const TaskSavePlan& plan) { EXPECT_EQ(std::get<UpdateTask>(plan).id, "c"); }},
      {"clearing a series' schedule ends it", {occurrence(), std::nullopt, RepeatEditMode::series, waterPlants()},
       [](TaskEditModel& m) { m.clearSchedule(); m.setReminder(std::nullopt); }, "#new Water", "",
       [&](const TaskSavePlan& plan) {
         // Clearing the schedule of a series edited as a series gives EndSeries, with the shared
         // fields written and no due date, time or reminder.
         const auto& e = std::get<EndSeries>(plan);
         EXPECT_EQ(e.seriesId, "s1");
         EXPECT_EQ(e.changes, seriesShared);
         EXPECT_EQ(e.dueDate, std::nullopt);
         EXPECT_EQ(e.dueTime, std::nullopt);
         EXPECT_EQ(e.reminderAt, std::nullopt);
       }},
      {"a series switched to one-off ends with that deadline",
       {occurrence(), std::nullopt, RepeatEditMode::series, waterPlants()},
       [](TaskEditModel& m) { m.applySchedule(oneOff(at(3, 18, 14, 15), false), {}); }, "Water #new", "",
       [&](const TaskSavePlan& plan) {
         const auto& e = std::get<EndSeries>(plan);
         EXPECT_EQ(e.changes, seriesShared);
         EXPECT_EQ(e.dueDate, "2025-03-18");
         EXPECT_EQ(e.dueTime, 14 * 60 + 15);
         // The default reminder again falls 30 minutes before the deadline, so 14:15 gives 13:45;
         // the due time is 855 minutes.
         EXPECT_EQ(e.reminderAt, at(3, 18, 13, 45).instant());
       }},
      {"a series edited as a series", {occurrence(), std::nullopt, RepeatEditMode::series, waterPlants()},
       [](TaskEditModel&) {}, "#new Water", "", [&](const TaskSavePlan& plan) {
         // Left as it was, a series edit is UpdateSeries. It writes the series' stored fields back
         // in their stored text forms, and the count as null because the series has none.
         const auto& u = std::get<UpdateSeries>(plan);
         EXPECT_EQ(u.seriesId, "s1");
         TaskSeriesCompanion expected = seriesShared;
         expected.repeatType = std::string("weekly");
         expected.repeatDays = std::optional<std::string>("[1,3]");
         expected.dueTime = std::optional<int64_t>(540);
         expected.reminderDaysBefore = std::optional<int64_t>(0);
         expected.reminderTime = std::optional<int64_t>(510);
         expected.endsOn = std::optional<std::string>("2025-12-31");
         expected.maxCount = std::optional<int64_t>();
         EXPECT_EQ(u.changes, expected);
       }},
  };
  // Each case builds a fresh model, applies its edit and plans the save with its typed title and
  // notes. It then checks the plan inside its lambda, where std::get throws, and so fails the
  // case, if the plan holds another alternative.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaskEditModel model(c.inputs, kNow);
    c.edit(model);
    const auto plan = model.planSave(c.title, c.notes);
    ASSERT_TRUE(plan);
    c.check(*plan);
  }
}

TEST(TaskEditModelTest, DeleteQuestions) {
  const TaskDeletePlan one = TaskEditModel({occurrence(), std::nullopt, RepeatEditMode::thisInstance}, kNow)
                                 .planDelete(kEn);
  EXPECT_FALSE(one.wholeSeries);
  EXPECT_EQ(one.id, "t1");
  EXPECT_EQ(one.title, "Delete this todo?");
  EXPECT_EQ(one.text, "Sub-todos will be deleted along with it.");
  EXPECT_EQ(one.deleteLabel, "Delete");
  EXPECT_EQ(one.cancelLabel, "Cancel");
  const TaskDeletePlan all =
      TaskEditModel({occurrence(), std::nullopt, RepeatEditMode::series, waterPlants()}, kNow).planDelete(kZh);
  EXPECT_TRUE(all.wholeSeries);
  EXPECT_EQ(all.id, "s1");
  EXPECT_EQ(all.title, "删除整个重复任务");
  EXPECT_EQ(all.text, "删除后可在回收逻辑里清理,子土豆也会一起删除。\n已完成的记录会保留，不会被删除。");
  EXPECT_EQ(all.deleteLabel, "删除");
  // The scope texts come straight from a localization, with no model needed.
  EXPECT_EQ(editScopeTexts(kEn).heading, "Choose edit scope");
  EXPECT_EQ(deleteScopeTexts(kZh).series, "删除整个重复任务");
}

}  // namespace
}  // namespace kelvara
