#include "app/features/tasks/task_edit_sheet.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinbutton.h>

#include "app/core/tag_field/tag_autocomplete_field.h"
#include "app/features/tasks/reminder_editor.h"
#include "tests/support/month_calendar_probe.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/real_input/real_input_window.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

// The edit sheet over a real window and a real todo file; the fixture's clock reads Friday
// 14 March 2025, 10:00 local.
class TaskEditSheetTest : public ScreenTest {
 protected:
  // English is selected before any sheet is built, because the expected headings, labels and
  // tooltips below are the English texts.
  void SetUp() override { useLanguage("en"); }

  // Adapts a Task<void> into a Task<bool> that yields true only once the awaited flow has run to
  // its end. This lets PendingTask report both done() and a value, which waitDone checks.
  static Task<bool> finished(Task<void> task) {
    co_await std::move(task);
    co_return true;
  }
  PendingTask<bool> open(TaskEditSheetRequest request = {}) {
    auto shown = startTask(finished(showTaskEditSheet(context(), std::move(request))));
    pump();
    return shown;
  }
  PendingTask<bool> removeWithScope(TaskRow todo) {
    auto done = startTask(finished(deleteTaskWithScope(context(), std::move(todo))));
    pump();
    return done;
  }
  // Fails the test if the flow never finishes within waitUntil's limit. Then it checks that the
  // flow ended normally through finished(), which yields true.
  void waitDone(const PendingTask<bool>& shown) {
    ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
    EXPECT_TRUE(shown.value());
  }
  // Looked up by widget name each time, so it returns null while only a prompt is up or after the
  // sheet has closed. Several tests depend on that null.
  TaskEditSheet* sheet() { return find<TaskEditSheet>("task-edit"); }
  std::vector<TaskRow> active() {
    settle();
    return await(tasks().getAllActive());
  }
  // A weekly series on day 1 whose first deadline is Monday 17 March 2025 09:00, the Monday after
  // the fixture's Friday. The sheet later shows this rule as "Weekly on Mon 09:00". The leading
  // #home becomes the tag.
  TaskRow plantSeries() {
    NewTaskOptions options;
    options.deadline = DateTime::local(2025, 3, 17, 9, 0);
    options.repeatType = "weekly";
    options.repeatDays = std::vector<int64_t>{1};
    TaskRow row = await(tasks().create("#home Water plants", options));
    settle();
    return row;
  }
};

// A fresh sheet starts with the plant texts, no delete button, the title focused and both estimate
// and schedule unset. The typed "#work Call mum" is split into tag "work" and title "Call mum".
// Two raises and one lower leave an estimate of 1.
TEST_F(TaskEditSheetTest, PlantsATodoWithNotesEstimateAndSchedule) {
  auto shown = open();
  TaskEditSheet* s = sheet();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->heading().get_text(), "Plant a todo");
  EXPECT_EQ(s->saveButton().get_label(), "Plant");
  EXPECT_FALSE(s->deleteButton().get_visible());
  EXPECT_EQ(s->closeButton().get_tooltip_text(), "Cancel");
  EXPECT_TRUE(s->titleField().is_focus());
  EXPECT_EQ(s->titleField().get_placeholder_text(), "Todo name");
  EXPECT_TRUE(s->notesHint().get_visible());
  EXPECT_EQ(s->estimateText().get_text(), "Not set");
  // With no estimate there is nothing to lower, so the lower button starts disabled.
  EXPECT_FALSE(s->lowerEstimateButton().get_sensitive());
  EXPECT_EQ(s->scheduleText().get_text(), "Not set");
  EXPECT_FALSE(s->scheduleClear().get_visible());

  typeText("#work Call mum");
  // Setting the buffer directly must hide the notes hint. The surrounding spaces are stored
  // trimmed, as the notes check at the end shows.
  s->notesView().get_buffer()->set_text("  ask about Sunday  ");
  EXPECT_FALSE(s->notesHint().get_visible());
  s->raiseEstimateButton().clicked();
  s->raiseEstimateButton().clicked();
  EXPECT_EQ(s->estimateText().get_text(), "2");
  s->lowerEstimateButton().clicked();
  EXPECT_EQ(s->estimateText().get_text(), "1");
  screenshot("task_edit_sheet_plant");
  // Return in the focused title saves just like the Save button. The flow ends and removes every
  // layer.
  pressKey(GDK_KEY_Return);
  waitDone(shown);
  EXPECT_EQ(layers().size(), 0u);
  const auto rows = active();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "Call mum");
  EXPECT_EQ(rows[0].tags, "work");
  EXPECT_EQ(rows[0].notes, "ask about Sunday");
  EXPECT_EQ(rows[0].estimatedPomodoros, 1);
}

TEST_F(TaskEditSheetTest, BlankTitleKeepsTheSheetAndDoubleSavePlantsOnce) {
  auto shown = open();
  TaskEditSheet* s = sheet();
  typeText("   ");
  s->saveButton().clicked();
  pump();
  EXPECT_FALSE(shown.done());
  EXPECT_NE(sheet(), nullptr);
  EXPECT_TRUE(active().empty());

  typeText("Buy milk");
  s->saveButton().clicked();
  s->saveButton().clicked();
  pressKey(GDK_KEY_Return);
  waitDone(shown);
  EXPECT_EQ(active().size(), 1u);
}

// With inserts forced to fail, the error reaches the message bar and the flow stays open. The same
// sheet keeps the typed title and a Save button that works again, so the user can retry or cancel.
TEST_F(TaskEditSheetTest, AFailedSaveKeepsTheSheetAndShowsWhy) {
  failTaskInserts();
  auto shown = open();
  TaskEditSheet* s = sheet();
  typeText("Buy milk");
  s->saveButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return messageBar().showing(); }));
  EXPECT_NE(messageBar().text().find("the disk refused the write"), std::string::npos) << messageBar().text();
  EXPECT_FALSE(shown.done());
  ASSERT_EQ(sheet(), s);
  EXPECT_EQ(s->titleField().get_text(), "Buy milk");
  EXPECT_TRUE(s->saveButton().get_sensitive());
  s->closeButton().clicked();
  waitDone(shown);
}

// Editing shows the tags in front of the title with the caret at 0. The deadline reads as "03/20
// 10:00". The 09:45 reminder maps onto the forms as same day, 15 minutes before.
TEST_F(TaskEditSheetTest, EditsAnExistingTodoAndCloseDiscards) {
  NewTaskOptions options;
  options.deadline = DateTime::local(2025, 3, 20, 10, 0);
  options.reminderAt = DateTime::local(2025, 3, 20, 9, 45);
  const TaskRow row = await(tasks().create("#a #b #c Buy milk", options));
  auto shown = open({row});
  TaskEditSheet* s = sheet();
  EXPECT_EQ(s->heading().get_text(), "Edit todo");
  EXPECT_EQ(s->saveButton().get_label(), "Save");
  EXPECT_TRUE(s->deleteButton().get_visible());
  EXPECT_EQ(s->deleteButton().get_tooltip_text(), "Delete");
  EXPECT_EQ(s->titleField().get_text(), "#a #b #c Buy milk");
  EXPECT_EQ(s->titleField().get_position(), 0);
  EXPECT_EQ(s->scheduleText().get_text(), "03/20 10:00");
  EXPECT_EQ(s->reminderEditor().daysChoice().get_active_text(), "Same day");
  EXPECT_EQ(s->reminderEditor().secondChoice().get_active_text(), "15 min before");

  // Closing drops the edits.
  s->titleField().set_text("Changed");
  // Close must not write the changed title; the stored title stays "Buy milk".
  s->closeButton().clicked();
  waitDone(shown);
  EXPECT_EQ(active()[0].title, "Buy milk");

  auto again = open({row});
  s = sheet();
  s->titleField().set_text("#a #b Oat milk");
  // Id "60" is a lead of 60 minutes, so 10:00 minus 60 gives the 09:00 reminder checked below. The
  // removed #c drops out of the stored tags, leaving "a,b".
  s->reminderEditor().secondChoice().set_active_id("60");
  pump();
  s->saveButton().clicked();
  waitDone(again);
  const TaskRow saved = active()[0];
  EXPECT_EQ(saved.title, "Oat milk");
  EXPECT_EQ(saved.tags, "a,b");
  EXPECT_EQ(saved.reminderAt, DateTime::local(2025, 3, 20, 9, 0).instant());
}

// Edit a todo, its deadline, one-off; today is 16 December. A click on 10 December, before
// the first day the calendar offers, keeps the day picked before, and that is the day stored.
TEST_F(TaskEditSheetTest, AnUnavailableDayOfTheDeadlineCalendarIsNotStored) {
  // Real pointer clicks need XTest; without it the test is skipped rather than failed.
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  // The clock moves to 16 December 2026. Days before the 16th are then not offered, while the
  // stored 18th and the 17th are.
  time.setNow(DateTime::local(2026, 12, 16, 10, 0).instant());
  NewTaskOptions options;
  options.deadline = DateTime::local(2026, 12, 18);
  options.deadlineIsDateOnly = true;
  const TaskRow row = await(tasks().create("Pay rent", options));
  auto shown = open({row});
  TaskEditSheet* s = sheet();
  RealInput input([this] { pump(); });
  input.click(s->scheduleRow());
  ASSERT_TRUE(waitUntil([&] { return find<MonthCalendar>("schedule-calendar") != nullptr; }));
  auto& calendar = *find<MonthCalendar>("schedule-calendar");
  EXPECT_EQ(markedDay(calendar), 18);
  input.click(dayButton(calendar, 17));
  ASSERT_TRUE(waitUntil([&] { return markedDay(calendar) == 17; }));
  // The 10th lies before the first offered day, so clicking it must leave the 17th marked.
  input.click(dayButton(calendar, 10));
  pump();
  EXPECT_EQ(markedDay(calendar), 17);
  {
    // The press closes the picker: the point is taken before.
    const auto [x, y] = RealInput::pointIn(*find<Gtk::Button>("schedule-ok"));
    input.clickAt(x, y);
  }
  ASSERT_TRUE(waitUntil([&] { return find<MonthCalendar>("schedule-calendar") == nullptr; }));
  s->saveButton().clicked();
  waitDone(shown);
  const TaskRow saved = active()[0];
  // A date-only deadline is stored as a bare ISO date string, here the 17th picked before the
  // refused click.
  EXPECT_EQ(saved.dueDate, std::optional<std::string>("2026-12-17"));
}

// A date-only deadline reads "03/20 all day", and its 18:00 reminder shows as a time rather than a
// lead. The clear mark removes the deadline and also resets the reminder to the no-deadline form,
// so neither is stored.
TEST_F(TaskEditSheetTest, ScheduleCloseMarkClearsTheReminderToo) {
  NewTaskOptions options;
  options.deadline = DateTime::local(2025, 3, 20);
  options.deadlineIsDateOnly = true;
  options.reminderAt = DateTime::local(2025, 3, 20, 18, 0);
  const TaskRow row = await(tasks().create("Pay rent", options));
  auto shown = open({row});
  TaskEditSheet* s = sheet();
  EXPECT_EQ(s->scheduleText().get_text(), "03/20 all day");
  EXPECT_EQ(s->reminderEditor().secondChoice().get_active_text(), "18:00");
  ASSERT_TRUE(s->scheduleClear().get_visible());
  s->scheduleClear().clicked();
  pump();
  EXPECT_EQ(s->scheduleText().get_text(), "Not set");
  EXPECT_EQ(s->reminderEditor().form().kind, ReminderFormKind::noDeadline);
  EXPECT_EQ(s->reminderEditor().daysChoice().get_active_text(), "No reminder");
  s->saveButton().clicked();
  waitDone(shown);
  const TaskRow saved = active()[0];
  EXPECT_FALSE(saved.dueDate);
  EXPECT_FALSE(saved.reminderAt);
}

// Id "-2" in the days choice opens a date picker for a custom reminder. Until a date and time are
// confirmed, the visible choice stays "No reminder".
TEST_F(TaskEditSheetTest, CustomReminderPicksADateAndATime) {
  auto shown = open();
  TaskEditSheet* s = sheet();
  auto& days = s->reminderEditor().daysChoice();
  EXPECT_EQ(days.get_active_text(), "No reminder");

  // A cancelled pick leaves the choice as it was.
  days.set_active_id("-2");
  pump();
  EXPECT_EQ(days.get_active_text(), "No reminder");
  ASSERT_NE(findByName("date-picker-calendar"), nullptr);
  // Cancelling the date picker must leave the choice unchanged and the model without a reminder.
  findButton("Cancel")->clicked();
  pump();
  EXPECT_EQ(days.get_active_text(), "No reminder");
  EXPECT_FALSE(s->model().schedule().reminder);

  days.set_active_id("-2");
  pump();
  auto* calendar = find<MonthCalendar>("date-picker-calendar");
  ASSERT_NE(calendar, nullptr);
  // From the March calendar, next goes to April, and day 2 plus 08:05 gives 2025-04-02 08:05. The
  // time picker opens only after the date is confirmed, hence the wait.
  calendar->nextButton().clicked();
  dayButton(*calendar, 2).clicked();
  find<Gtk::Button>("date-picker-ok")->clicked();
  ASSERT_TRUE(waitUntil([&] { return find<Gtk::SpinButton>("time-picker-hour") != nullptr; }));
  find<Gtk::SpinButton>("time-picker-hour")->set_value(8);
  find<Gtk::SpinButton>("time-picker-minute")->set_value(5);
  find<Gtk::Button>("time-picker-ok")->clicked();
  ASSERT_TRUE(waitUntil([&] { return s->model().schedule().reminder.has_value(); }));
  EXPECT_EQ(*s->model().schedule().reminder, DateTime::local(2025, 4, 2, 8, 5));
  EXPECT_EQ(days.get_active_text(), "04/02 08:05");
  s->closeButton().clicked();
  waitDone(shown);
}

// The custom time takes the 12-hour clock when it is switched on, and so does the picked
// reminder's text.
TEST_F(TaskEditSheetTest, CustomReminderTimeFollowsThe12HourSwitch) {
  // The settings are changed by a function that receives a copy and returns the modified copy.
  changeSettings([](AppSettings settings) {
    settings.use12HourFormat = true;
    return settings;
  });
  auto shown = open();
  TaskEditSheet* s = sheet();
  auto& days = s->reminderEditor().daysChoice();
  days.set_active_id("-2");
  pump();
  auto* calendar = find<MonthCalendar>("date-picker-calendar");
  ASSERT_NE(calendar, nullptr);
  calendar->nextButton().clicked();
  dayButton(*calendar, 2).clicked();
  find<Gtk::Button>("date-picker-ok")->clicked();
  ASSERT_TRUE(waitUntil([&] { return find<Gtk::SpinButton>("time-picker-hour") != nullptr; }));
  auto* period = find<Gtk::Button>("time-picker-period");
  ASSERT_NE(period, nullptr);
  // The period button starts at AM and toggles on click. Hour 8 with PM is stored as 20:05 and
  // shown as "04/02 8:05 PM".
  EXPECT_EQ(period->get_label(), "AM");
  period->clicked();
  EXPECT_EQ(period->get_label(), "PM");
  find<Gtk::SpinButton>("time-picker-hour")->set_value(8);
  find<Gtk::SpinButton>("time-picker-minute")->set_value(5);
  find<Gtk::Button>("time-picker-ok")->clicked();
  ASSERT_TRUE(waitUntil([&] { return s->model().schedule().reminder.has_value(); }));
  EXPECT_EQ(*s->model().schedule().reminder, DateTime::local(2025, 4, 2, 20, 5));
  EXPECT_EQ(days.get_active_text(), "04/02 8:05 PM");
  s->closeButton().clicked();
  waitDone(shown);
}

// A 09:50 reminder for a 10:00 deadline is shown as a custom summary instead of the days choice.
// That summary must be drawn in the primary colour.
TEST_F(TaskEditSheetTest, CustomSummaryForAReminderTheFormsCannotShow) {
  NewTaskOptions options;
  options.deadline = DateTime::local(2025, 3, 20, 10, 0);
  options.reminderAt = DateTime::local(2025, 3, 20, 9, 50);
  const TaskRow row = await(tasks().create("Call", options));
  auto shown = open({row});
  TaskEditSheet* s = sheet();
  ReminderEditor& editor = s->reminderEditor();
  EXPECT_TRUE(editor.customSummary().get_visible());
  EXPECT_FALSE(editor.daysChoice().get_visible());
  EXPECT_EQ(editor.form().customText, "03/20 09:50");
  auto image = screenshot("task_edit_sheet_custom_reminder");
  EXPECT_TRUE(areaHasColor(image, editor.customSummary(), primaryColor()));
  // Clearing the custom reminder returns to the form view with no reminder. The lead choice is
  // disabled and shows its "Lead" placeholder, because there is no reminder to lead.
  editor.customClear().clicked();
  pump();
  EXPECT_FALSE(s->model().schedule().reminder);
  EXPECT_EQ(editor.daysChoice().get_active_text(), "No reminder");
  EXPECT_FALSE(editor.secondChoice().get_sensitive());
  EXPECT_EQ(editor.secondChoice().get_active_text(), "Lead");
  s->closeButton().clicked();
  waitDone(shown);
}

TEST_F(TaskEditSheetTest, DeleteAsksAndOnlyYesDeletes) {
  const TaskRow row = await(tasks().create("Old plan"));
  auto shown = open({row});
  sheet()->deleteButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return findLabel("Delete this todo?") != nullptr; }));
  EXPECT_NE(findLabel("Sub-todos will be deleted along with it."), nullptr);
  answerPrompt("Cancel");
  pump();
  EXPECT_EQ(active().size(), 1u);
  EXPECT_FALSE(shown.done());
  ASSERT_NE(sheet(), nullptr);
  sheet()->deleteButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return findLabel("Delete this todo?") != nullptr; }));
  answerPrompt("Delete");
  waitDone(shown);
  EXPECT_TRUE(active().empty());
}

// For an occurrence of an active series, the scope prompt comes before any sheet. Escape ends the
// whole flow with nothing left on screen.
TEST_F(TaskEditSheetTest, ActiveSeriesAsksForTheScopeEndedOneDoesNot) {
  const TaskRow occurrence = plantSeries();
  auto dismissed = open({occurrence});
  ASSERT_TRUE(waitUntil([&] { return findLabel("Choose edit scope") != nullptr; }));
  EXPECT_EQ(sheet(), nullptr);
  pressKey(GDK_KEY_Escape);
  waitDone(dismissed);
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_EQ(layers().size(), 0u);

  // The whole series: its rule shows, and repeating stays on offer.
  auto series = open({occurrence});
  ASSERT_TRUE(waitUntil([&] { return findButton("Edit repeating task") != nullptr; }));
  findButton("Edit repeating task")->clicked();
  ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
  EXPECT_EQ(sheet()->titleField().get_text(), "#home Water plants");
  EXPECT_EQ(sheet()->scheduleText().get_text(), "Weekly on Mon 09:00");
  sheet()->titleField().set_text("#home Water the plants");
  sheet()->saveButton().clicked();
  waitDone(series);
  EXPECT_EQ(await(tasks().getSeries(*occurrence.seriesId))->title, "Water the plants");

  // Ended: edited as a one-off, no question.
  auto ending = open({active()[0]});
  ASSERT_TRUE(waitUntil([&] { return findButton("Edit repeating task") != nullptr; }));
  findButton("Edit repeating task")->clicked();
  ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
  sheet()->scheduleClear().clicked();
  sheet()->saveButton().clicked();
  waitDone(ending);
  EXPECT_TRUE(await(tasks().getSeries(*occurrence.seriesId))->endedAt);
  auto plain = open({active()[0]});
  ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
  EXPECT_EQ(findLabel("Choose edit scope"), nullptr);
  sheet()->closeButton().clicked();
  waitDone(plain);
}

TEST_F(TaskEditSheetTest, DeleteWithScope) {
  const TaskRow plainTodo = await(tasks().create("Plain"));
  const TaskRow occurrence = plantSeries();
  waitDone(removeWithScope(plainTodo));  // no question
  EXPECT_EQ(active().size(), 1u);

  auto dismissed = removeWithScope(occurrence);
  ASSERT_TRUE(waitUntil([&] { return findLabel("Delete repeating todo") != nullptr; }));
  EXPECT_NE(findLabel("Completed ones stay in your history."), nullptr);
  pressKey(GDK_KEY_Escape);
  waitDone(dismissed);
  EXPECT_EQ(active().size(), 1u);

  auto whole = removeWithScope(occurrence);
  ASSERT_TRUE(waitUntil([&] { return findButton("Delete the whole repeating todo") != nullptr; }));
  findButton("Delete the whole repeating todo")->clicked();
  waitDone(whole);
  EXPECT_TRUE(active().empty());
  EXPECT_TRUE(await(tasks().getSeries(*occurrence.seriesId))->deletedAt);
}

TEST_F(TaskEditSheetTest, SubTodoSheetHasAPlainTitleAndNoRepeat) {
  const TaskRow parent = await(tasks().create("Trip"));
  auto shown = open({std::nullopt, parent.id});
  TaskEditSheet* s = sheet();
  EXPECT_EQ(s->heading().get_text(), "Plant a sub-todo");
  EXPECT_EQ(dynamic_cast<TagAutocompleteField*>(&s->titleField()), nullptr);
  EXPECT_FALSE(s->model().repeatAllowed());
  s->titleField().set_text("#x Passport");
  s->saveButton().clicked();
  waitDone(shown);
  const auto children = await(tasks().activeChildrenOf(parent.id));
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].title, "Passport");
  EXPECT_FALSE(children[0].tags);
}

// The sheet under the display's real pointer and keyboard.
class TaskEditSheetRealInputTest : public TaskEditSheetTest {
 protected:
  // Base setup first, so the language is set even when the test is skipped. The window is placed
  // where real pointer events can reach it. RealInput pumps the loop between injected events.
  void SetUp() override {
    TaskEditSheetTest::SetUp();
    if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
    ASSERT_TRUE(placeForRealInput(*this));
    input = std::make_unique<RealInput>([this] { pump(); });
  }
  // The input driver is released before the base teardown takes the window down.
  void TearDown() override {
    input.reset();
    TaskEditSheetTest::TearDown();
  }
  // The pending flow is handed back through the optional because the sheet is returned by
  // reference. The wait and the extra pumps let the layout settle before clicks aim at widget
  // coordinates.
  TaskEditSheet& openOn(const TaskRow& row, std::optional<PendingTask<bool>>& shown) {
    shown.emplace(open({row}));
    EXPECT_TRUE(waitUntil([&] { return sheet() && sheet()->notesView().get_mapped() && sheet()->titleField().is_focus(); }));
    for (int i = 0; i < 5; ++i) pump();
    return *sheet();
  }
  std::unique_ptr<RealInput> input;
};

// A real click into the notes moves the focus there, and typing goes into the buffer. The space in
// "ask first" must not reach a delete button, so no delete prompt may appear.
TEST_F(TaskEditSheetRealInputTest, AClickIntoTheTitleOrTheNotesTakesTheFocusAndTheTypedText) {
  const TaskRow row = await(tasks().create("Old plan"));
  std::optional<PendingTask<bool>> shown;
  TaskEditSheet& s = openOn(row, shown);

  input->click(s.notesView());
  EXPECT_EQ(window().get_focus(), &s.notesView());
  input->type("ask first");
  for (int i = 0; i < 5; ++i) pump();
  EXPECT_EQ(window().get_focus(), &s.notesView());
  EXPECT_EQ(s.notesView().get_buffer()->get_text(), "ask first");
  EXPECT_EQ(findLabel("Delete this todo?"), nullptr);

  // Clicking at 95% of the title's width puts the caret after the text, so " now" is appended to
  // "Old plan".
  input->click(s.titleField(), 0.95);
  EXPECT_EQ(window().get_focus(), &s.titleField());
  input->type(" now");
  for (int i = 0; i < 5; ++i) pump();
  EXPECT_EQ(s.titleField().get_text(), "Old plan now");

  input->click(s.notesView());
  // The End press puts the caret after the existing notes, so Return and the new text start a
  // second line, as the expected buffer shows.
  input->key("End", false, true);
  input->key("Return");
  input->type("then go");
  for (int i = 0; i < 5; ++i) pump();
  EXPECT_EQ(s.notesView().get_buffer()->get_text(), "ask first\nthen go");
  s.saveButton().clicked();
  waitDone(*shown);
  EXPECT_EQ(active()[0].title, "Old plan now");
  EXPECT_EQ(active()[0].notes, "ask first\nthen go");
}

// A click on the heading leaves no widget focused. A space typed afterwards must then change
// nothing: no prompt opens and only the sheet's layer remains.
TEST_F(TaskEditSheetRealInputTest, AClickBesideTheControlsDropsTheFocusAndABlankThenDoesNothing) {
  const TaskRow row = await(tasks().create("Old plan"));
  std::optional<PendingTask<bool>> shown;
  TaskEditSheet& s = openOn(row, shown);
  input->click(s.heading());
  for (int i = 0; i < 5; ++i) pump();
  EXPECT_EQ(window().get_focus(), nullptr);
  input->type(" ");  // on a focused delete button this would ask "Delete this todo?"
  for (int i = 0; i < 5; ++i) pump();
  EXPECT_EQ(findLabel("Delete this todo?"), nullptr);
  EXPECT_EQ(layers().size(), 1u);
  s.closeButton().clicked();
  waitDone(*shown);
}

// The title field opens with the todo's tags in front; what is saved is what it then holds:
// a #tag deleted with the keys is gone from the todo, one typed is added, and a sub-todo keeps
// its # words in its title with its tags untouched.
TEST_F(TaskEditSheetRealInputTest, TheTagsSavedAreTheTagsLeftInTheTitle) {
  struct Case {
    const char* name;
    const char* planted;
    bool subtodo;
    std::vector<std::string> keys;  // from the start of the field
    std::string typed;              // then typed where the keys left the caret
    std::string title;
    std::optional<std::string> tags;
  };
  // Six Rights pass "#work " (six characters), then eight Deletes remove "#urgent " (eight
  // characters). Fourteen Deletes in the next case remove both tags (6 + 8).
  std::vector<std::string> deleteUrgent(6, "Right");  // past "#work "
  deleteUrgent.insert(deleteUrgent.end(), 8, "Delete");  // "#urgent "
  const std::vector<Case> cases{
      {"one tag deleted", "#work #urgent Write report", false, deleteUrgent, "", "Write report", "work"},
      {"both tags deleted", "#work #urgent Write report", false, std::vector<std::string>(14, "Delete"), "",
       "Write report", std::nullopt},
      {"a tag typed", "#work Write report", false, {"End"}, " #home", "Write report", "work,home"},
      {"a sub-todo's title as typed", "Pack", true, {}, "#x ", "#x Pack", std::nullopt},
  };
  const TaskRow parent = await(tasks().create("Trip"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewTaskOptions options;
    if (c.subtodo) options.parentId = parent.id;
    const TaskRow row = await(tasks().create(c.planted, options));
    std::optional<PendingTask<bool>> shown;
    TaskEditSheet& s = openOn(row, shown);
    input->click(s.titleField());
    input->key("Home");
    input->keysAtOnce(c.keys);
    // '#' is sent by its keysym through key() instead of through type(); every other character is
    // typed directly.
    for (char typed : c.typed) {
      if (typed == '#') {
        input->key("numbersign", true);
      } else {
        input->type(std::string(1, typed));
      }
    }
    for (int i = 0; i < 5; ++i) pump();
    // After deleting tags a title must remain, or the save below would be refused and the flow
    // would never finish.
    EXPECT_FALSE(s.titleField().get_text().empty());
    input->key("Return");
    waitDone(*shown);
    const TaskRow saved = *await(tasks().getById(row.id));
    EXPECT_EQ(saved.title, c.title);
    EXPECT_EQ(saved.tags, c.tags);
  }
}

// Schedule → Repeating → Weekly → a day → OK by the real pointer: the reminder row below now
// wraps to two lines at 360 px, and the sheet grows so that Save stays whole in the window
// without scrolling, in both languages.
TEST_F(TaskEditSheetRealInputTest, TheSheetGrowsWhenAWeeklyScheduleWrapsTheReminderRow) {
  // Both languages are checked, since their reminder texts have different widths and wrap
  // differently.
  for (const char* locale : {"en", "zh"}) {
    SCOPED_TRACE(locale);
    useLanguage(locale);
    const TaskRow row = await(tasks().create("Water plants"));
    std::optional<PendingTask<bool>> shown;
    TaskEditSheet& s = openOn(row, shown);
    // Waits until the named widget is mapped and more than a pixel high, so the real click lands
    // on a laid-out control. If it never appears, the failed expectation is recorded and nothing
    // is clicked.
    auto clickNamed = [&](const std::string& name) {
      Gtk::Widget* widget = nullptr;
      EXPECT_TRUE(waitUntil([&] {
        widget = findByName(name);
        return widget && widget->get_mapped() && widget->get_allocated_height() > 1;
      })) << name;
      if (!widget) return;
      input->click(*widget);
      for (int i = 0; i < 5; ++i) pump();
    };
    // Before the change the sheet holds its content exactly too (no empty strip under Save).
    EXPECT_TRUE(waitUntil([&] {
      pump();
      return heldWhole(s);
    })) << "the sheet is " << s.get_allocated_height() << " px high for its content";
    input->click(s.scheduleRow());
    clickNamed("schedule-mode-repeat");
    clickNamed("repeat-weekly");
    clickNamed("weekday-3");
    clickNamed("schedule-ok");
    ASSERT_TRUE(waitUntil([&] { return findByName("schedule") == nullptr; }));
    // Save counts as whole when its top, translated into window coordinates, is at or below 0 and
    // its bottom is within the window's height.
    auto saveWhole = [&] {
      int x = 0, y = 0;
      Gtk::Button& save = s.saveButton();
      if (!save.get_mapped() || !save.translate_coordinates(window(), 0, 0, x, y)) return false;
      return y >= 0 && y + save.get_allocated_height() <= window().get_allocated_height();
    };
    // The sheet's scroller has nothing to scroll: the sheet is as high as its content.
    auto nothingToScroll = [&] {
      Gtk::Widget* at = s.saveButton().get_parent();
      while (at && !dynamic_cast<Gtk::ScrolledWindow*>(at)) at = at->get_parent();
      if (!at) return false;
      auto adjustment = static_cast<Gtk::ScrolledWindow*>(at)->get_vadjustment();
      return adjustment->get_upper() <= adjustment->get_page_size() + 0.5;
    };
    EXPECT_TRUE(waitUntil([&] {
      pump();
      return saveWhole() && nothingToScroll() && heldWhole(s);
    })) << "Save is cut off, reachable only by scrolling, or the sheet is higher than its content";
    screenshot(std::string("task_edit_sheet_weekly_") + locale);
    s.closeButton().clicked();
    waitDone(*shown);
  }
}

// In Chinese, the scope prompt offers the occurrence-only choice. The sheet it opens uses the
// Chinese heading and Save label and does not allow repeating.
TEST_F(TaskEditSheetTest, ChineseTexts) {
  useLanguage("zh");
  const TaskRow occurrence = plantSeries();
  auto shown = open({occurrence});
  ASSERT_TRUE(waitUntil([&] { return findLabel("选择编辑范围") != nullptr; }));
  findButton("编辑本次")->clicked();
  ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
  EXPECT_EQ(sheet()->heading().get_text(), "编辑土豆");
  EXPECT_EQ(sheet()->saveButton().get_label(), "保存");
  EXPECT_FALSE(sheet()->model().repeatAllowed());
  screenshot("task_edit_sheet_zh");
  sheet()->closeButton().clicked();
  waitDone(shown);
}

}  // namespace
}  // namespace kelvara::testing
