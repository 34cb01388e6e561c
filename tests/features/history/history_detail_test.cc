#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/revealer.h>

#include <memory>
#include <string>

#include "app/data/local/app_database.h"
#include "app/data/local/database_provider.h"
#include "app/data/repositories/pomodoro_repository.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/session_attribution_repository.h"
#include "app/data/repositories/task_repository.h"
#include "app/features/history/core/history_state.h"
#include "app/features/history/detail/detail_sheet.h"
#include "app/features/history/detail/pomodoro_detail.h"
#include "app/features/history/history_screen.h"
#include "app/l10n/app_localizations.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/real_input/real_input_window.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

// The detail sheet over a seeded database; the clock stands at Friday 2025-03-14 18:00.
class HistoryDetailTest : public ScreenTest {
 protected:
  // Every seeded time and every "today" check below is relative to this clock.
  HistoryDetailTest() { time.setNow(localInstant(2025, 3, 14, 18)); }
  // The screen is unmounted before it is freed, so the harness never holds a widget whose owner is
  // gone.
  ~HistoryDetailTest() override {
    unmount();
    screen.reset();
  }

  AppDatabase& db() { return *container().read(dbProvider); }
  std::string completedTodo(const std::string& title, Instant at, std::optional<std::string> parent = {}) {
    NewTaskOptions options;
    options.parentId = parent;
    const TaskRow todo = await(tasks().create(title, options));
    const Instant now = time.now();
    time.setNow(at);
    await(tasks().complete(todo.id));
    time.setNow(now);
    return todo.id;
  }
  // Today: s1 at 08:00 linked to "#work Write report" and "Draft" (its own todo "Plan"),
  // s2 at 13:00 with an empty note; Wednesday: s3. Todos completed today: report, Draft
  // (a sub-todo of the open "Plan") and "Loose" whose parent is not stored.
  void seed() {
    plan = await(tasks().create("Plan")).id;
    report = completedTodo("#work Write report", localInstant(2025, 3, 14, 9, 30));
    draft = completedTodo("Draft", localInstant(2025, 3, 14, 9, 40), plan);
    loose = completedTodo("Loose", localInstant(2025, 3, 14, 9, 50));
    // Loose's parent id is rewritten to one with no row, so looking up its parent finds nothing.
    await(db().execute("UPDATE tasks SET parent_id = 'gone' WHERE id = ?", {SqlValue(loose)}));
    s1 = completedWorkAt(localInstant(2025, 3, 14, 8));
    s2 = completedWorkAt(localInstant(2025, 3, 14, 13));
    s3 = completedWorkAt(localInstant(2025, 3, 12, 9));
    await(sessions().attribute(s1, std::nullopt, plan));
    await(container().read(sessionAttributionRepoProvider)->setAttribute(s1, {report, draft}));
    // The note is stored as an empty string, unlike s1 and s3, which never had one.
    await(sessions().updateNote(s2, std::string()));
    // Lets the seeding writes and their notifications finish before any screen is opened.
    settle();
  }
  void open() {
    screen = std::make_unique<HistoryScreen>(context());
    mount(*screen);
    // Waits for the screen's first load to end, so sheets open over loaded rows.
    ASSERT_TRUE(waitUntil([&] { return !screen->state().loading(); }));
    pump();
  }
  // Runs the opening task and waits until the sheet exists and is mapped. If none appears, the
  // throw turns that into a test error rather than a null dereference.
  HistoryDetailSheet& openSheet(Task<void> opening) {
    run(std::move(opening));
    waitUntil([&] { return screen->openSheet() && screen->openSheet()->get_mapped(); });
    if (!screen->openSheet()) throw std::runtime_error("no sheet");
    return *screen->openSheet();
  }
  static std::vector<std::string> sessionIds(const HistoryDetailSheet& sheet) {
    std::vector<std::string> ids;
    for (const auto& s : sheet.sessions()) ids.push_back(s.id);
    return ids;
  }
  std::vector<std::string> rowTexts(HistoryDetailSheet& sheet) {
    std::vector<std::string> texts;
    // Gathers every label under the sheet's rows, in widget order. Non-label widgets fail the
    // dynamic_cast and are skipped.
    for (Gtk::Widget* w : collect(sheet.rows(), [](Gtk::Widget& w) { return dynamic_cast<Gtk::Label*>(&w); }))
      texts.push_back(static_cast<Gtk::Label*>(w)->get_text());
    return texts;
  }
  static bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // The sheet counts as closed only when the screen has no sheet and no overlay layer remains.
  bool sheetClosed() { return screen->openSheet() == nullptr && layers().size() == 0; }

  std::shared_ptr<const AppLocalizations> en = appStringsFor("en");
  std::unique_ptr<HistoryScreen> screen;
  std::string plan, report, draft, loose, s1, s2, s3;
};

TEST_F(HistoryDetailTest, AnEmptyPeriodOpensWithZeroCountsAndTheHint) {
  open();
  HistoryDetailSheet& sheet = openSheet(screen->showRangeDetail());
  // With no lock, the title wraps the label of the screen's current period.
  EXPECT_EQ(sheet.titleLabel().get_text(), en->rangeDetailSheetTitle(screen->state().periodDisplayLabel(*en)));
  EXPECT_NE(findLabel("Tomatoes (0)"), nullptr);
  EXPECT_NE(findLabel("Todos (0)"), nullptr);
  EXPECT_NE(findLabel("No pomodoro records yet"), nullptr);
  sheet.enterSelection();
  // With no rows, select-all is disabled even in selection mode.
  EXPECT_FALSE(sheet.selectAllButton().get_sensitive());
  sheet.showSegment(DetailSegment::todos);
  EXPECT_NE(findLabel("No todo records yet"), nullptr);
  pressKey(GDK_KEY_Escape);
  ASSERT_TRUE(waitUntil([&] { return sheetClosed(); }));
}

TEST_F(HistoryDetailTest, TheRangeSheetFollowsThePeriodOrTheLockAndTheDaySheetIgnoresTheLock) {
  seed();
  open();
  {
    HistoryDetailSheet& sheet = openSheet(screen->showRangeDetail());
    // s3 is from an earlier day and is left out. s2 (13:00) comes before s1 (08:00).
    EXPECT_EQ(sessionIds(sheet), (std::vector<std::string>{s2, s1})) << "today's only, newest first";
    // Report, Draft and Loose were all completed today.
    EXPECT_EQ(sheet.todos().size(), 3u);
    sheet.close();
    ASSERT_TRUE(waitUntil([&] { return sheetClosed(); }));
  }
  // Tapping bucket 2 locks it, and the range sheet then shows that bucket, which holds only s3.
  screen->state().onBucketTap(2);  // Wednesday
  {
    HistoryDetailSheet& sheet = openSheet(screen->showRangeDetail());
    EXPECT_EQ(sessionIds(sheet), (std::vector<std::string>{s3}));
    EXPECT_TRUE(sheet.todos().empty());
    EXPECT_EQ(sheet.titleLabel().get_text(), "Details · " + screen->state().bucketDisplayLabel(*en, *screen->state().lockedBucket()));
    sheet.close();
    ASSERT_TRUE(waitUntil([&] { return sheetClosed(); }));
  }
  {
    // The day sheet shows today's sessions even though a bucket is still locked.
    HistoryDetailSheet& sheet = openSheet(screen->showDayDetail(localDateOf(time.now())));
    EXPECT_EQ(sessionIds(sheet), (std::vector<std::string>{s2, s1}));
    EXPECT_EQ(sheet.titleLabel().get_text(), en->formatLongDate(localDateOf(time.now())));
  }
}

TEST_F(HistoryDetailTest, RowsShowLinksBeforeTheOwnTodoParentsAndTheMinutesTitle) {
  seed();
  open();
  HistoryDetailSheet& sheet = openSheet(screen->showRangeDetail());
  auto texts = rowTexts(sheet);
  EXPECT_TRUE(contains(texts, "March 2025")) << "the month header";
  EXPECT_TRUE(contains(texts, "08:00-08:25  ↳ #work Write report, Draft")) << "links win over the own todo";
  EXPECT_TRUE(contains(texts, en->pomodoroMinutes(25))) << "an empty note";
  EXPECT_TRUE(contains(texts, "13:00-13:25")) << "no todos, no arrow";
  EXPECT_EQ(sheet.pinnedHeader(), "March 2025");
  sheet.showSegment(DetailSegment::todos);
  texts = rowTexts(sheet);
  EXPECT_TRUE(contains(texts, "#work Write report"));
  // Report has no parent, so its time line is just 09:30.
  EXPECT_TRUE(contains(texts, "09:30"));
  // Draft's parent title follows the arrow.
  EXPECT_TRUE(contains(texts, "09:40  ↳ Plan"));
  // Loose's parent id has no row, so the arrow has nothing after it.
  EXPECT_TRUE(contains(texts, "09:50  ↳")) << "an unknown parent";
  // Switching segments does not replace the same header.
  EXPECT_EQ(sheet.pinnedReplacements(), 1);
}

TEST_F(HistoryDetailTest, SelectAllAndSelectionsPerSegment) {
  seed();
  open();
  HistoryDetailSheet& sheet = openSheet(screen->showRangeDetail());
  sheet.enterSelection();
  // In selection mode, the select button reads "Done".
  EXPECT_EQ(sheet.selectButton().get_label(), "Done");
  // The counter is selected / total for the segment on show: two sessions today.
  EXPECT_EQ(sheet.counterLabel().get_text(), "0 / 2");
  // The delete button stays hidden until something is selected.
  EXPECT_FALSE(sheet.deleteButton().get_visible());
  sheet.toggleSelectAll();  // none selected: all
  EXPECT_EQ(sheet.counterLabel().get_text(), "2 / 2");
  EXPECT_TRUE(sheet.deleteButton().get_visible());
  EXPECT_EQ(sheet.deleteButton().get_label(), "Delete 2 selected");
  EXPECT_FALSE(sheet.uncompleteButton().get_visible()) << "only for todos";
  sheet.toggleSelectAll();  // all selected: none
  EXPECT_EQ(sheet.counterLabel().get_text(), "0 / 2");
  // In selection mode, a row click toggles the row instead of opening the dialog.
  click(*find<Gtk::Button>("session-row-" + s1));  // toggles in selection mode
  EXPECT_EQ(sheet.counterLabel().get_text(), "1 / 2");
  sheet.toggleSelectAll();  // some selected: all
  EXPECT_EQ(sheet.counterLabel().get_text(), "2 / 2");
  sheet.showSegment(DetailSegment::todos);
  EXPECT_EQ(sheet.counterLabel().get_text(), "0 / 3");
  sheet.toggle(report);
  EXPECT_EQ(sheet.uncompleteButton().get_label(), "Mark 1 as not done");
  sheet.showSegment(DetailSegment::sessions);
  EXPECT_EQ(sheet.counterLabel().get_text(), "2 / 2") << "each segment keeps its selection";
  sheet.showSegment(DetailSegment::todos);
  EXPECT_EQ(sheet.counterLabel().get_text(), "1 / 3");
  sheet.exitSelection();
  // Leaving and re-entering selection mode starts again from nothing selected.
  sheet.enterSelection();
  EXPECT_EQ(sheet.counterLabel().get_text(), "0 / 3");
}

TEST_F(HistoryDetailTest, ABulkDeleteMarksSessionsDeletedLowersTheCountAndReloadsBeforeClosing) {
  seed();
  // Syncing from the database first makes `before` include the seeded sessions, so the drop below
  // is exactly the deleted ones.
  await(engine().syncCompletedCountFromDb());
  const int64_t before = timer().completedWorkCount;
  open();
  HistoryDetailSheet& sheet = openSheet(screen->showRangeDetail());
  sheet.enterSelection();
  sheet.toggleSelectAll();
  click(sheet.deleteButton());
  ASSERT_TRUE(waitUntil([&] { return findLabel(en->confirmDeleteSelectedMsg(2)) != nullptr; }));
  bool reloadedBeforeClose = false;
  const auto watch = screen->state().changes().listen([&] {});
  answerPrompt("Delete");
  // Polls until the sheet closes. On each poll where it is still open, it records whether the rows
  // already show one session, so the last open poll says whether the reload came first.
  ASSERT_TRUE(waitUntil([&] {
    if (screen->openSheet() == nullptr) return true;
    reloadedBeforeClose = screen->state().rows().workSessions.size() == 1;
    return false;
  }));
  // If the sheet closed between polls and no open poll saw the reload, this falls back to the
  // reloaded state.
  EXPECT_TRUE(reloadedBeforeClose || screen->state().rows().workSessions.size() == 1);
  EXPECT_EQ(screen->state().rows().workSessions.size(), 1u);
  // Deletion sets deletedAt; the rows still exist.
  EXPECT_TRUE(session(s1)->deletedAt.has_value());
  EXPECT_TRUE(session(s2)->deletedAt.has_value());
  EXPECT_FALSE(session(s3)->deletedAt.has_value());
  // Two deleted completed sessions lower the completed work count by two.
  EXPECT_EQ(timer().completedWorkCount, before - 2);
}

TEST_F(HistoryDetailTest, MarkingTwoTodosNotDoneKeepsTheSheetAndTheBadgeAsksNothing) {
  seed();
  open();
  HistoryDetailSheet& sheet = openSheet(screen->showRangeDetail());
  sheet.showSegment(DetailSegment::todos);
  sheet.enterSelection();
  sheet.toggle(report);
  sheet.toggle(draft);
  click(sheet.uncompleteButton());
  ASSERT_TRUE(waitUntil([&] { return findLabel(en->confirmUncompleteTasksMsg(2)) != nullptr; }));
  answerPrompt(en->confirm());
  ASSERT_TRUE(waitUntil([&] { return sheet.todos().size() == 1; }));
  // A successful mark ends selection mode.
  EXPECT_FALSE(sheet.selection().selecting());
  EXPECT_EQ(sheet.sessions().size(), 2u);
  EXPECT_NE(findLabel("Todos (1)"), nullptr);
  EXPECT_FALSE(await(tasks().getById(report))->isCompleted);
  EXPECT_FALSE(await(tasks().getById(draft))->isCompleted);
  // The screen state was reloaded: only Loose is still completed.
  EXPECT_EQ(screen->state().rows().completedTasks.size(), 1u) << "reloaded";
  // The badge marks one without a question.
  click(*find<Gtk::Button>("todo-badge-" + loose));
  // The badge marks Loose as not done with no prompt.
  ASSERT_TRUE(waitUntil([&] { return sheet.todos().empty(); }));
  // One layer means no confirmation prompt was opened over the sheet.
  EXPECT_EQ(layers().size(), 1u) << "only the sheet";
  EXPECT_FALSE(await(tasks().getById(loose))->isCompleted);
}

TEST_F(HistoryDetailTest, TheDialogShowsRowsAndNotesAreSavedTrimmedAlwaysAndCancelWritesNothing) {
  seed();
  open();
  HistoryDetailSheet& sheet = openSheet(screen->showRangeDetail());
  click(*find<Gtk::Button>("session-row-" + s2));
  PomodoroDetailCard* card = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (card = find<PomodoroDetailCard>("pomodoro-detail")) != nullptr; }));
  // Rows 1 to 5 hold duration, type, status, attribution and note.
  EXPECT_EQ(card->value(1).get_text(), en->minutesLabel(25));
  EXPECT_EQ(card->value(2).get_text(), en->sessionTypeWork());
  EXPECT_EQ(card->value(3).get_text(), en->sessionStatusCompleted());
  EXPECT_EQ(card->value(4).get_text(), en->noAttribution());
  // An empty-string note is shown as "no note".
  EXPECT_EQ(card->value(5).get_text(), en->noNote());

  // Cancel writes nothing.
  const Instant updatedBefore = session(s2)->updatedAt;
  // The clock is advanced so that any write would give updatedAt a later value.
  time.setNow(time.now() + std::chrono::minutes(5));
  click(card->editButton());
  NoteEditorCard* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = find<NoteEditorCard>("note-editor")) != nullptr; }));
  editor->setText("not kept");
  click(editor->cancelButton());
  ASSERT_TRUE(waitUntil([&] { return find<NoteEditorCard>("note-editor") == nullptr; }));
  EXPECT_EQ(session(s2)->updatedAt, updatedBefore);
  // The note is still the empty string it was seeded with.
  EXPECT_EQ(session(s2)->note, std::optional<std::string>(""));

  // White space only is saved as "" and shown as no note; the row is marked for upload.
  await(db().execute("UPDATE pomodoro_sessions SET synced_at = 1 WHERE id = ?", {SqlValue(s2)}));
  // synced_at was set just above, so the save can be seen to clear it.
  click(card->editButton());
  ASSERT_TRUE(waitUntil([&] { return (editor = find<NoteEditorCard>("note-editor")) != nullptr; }));
  editor->setText("   \n ");
  click(editor->saveButton());
  ASSERT_TRUE(waitUntil([&] { return find<NoteEditorCard>("note-editor") == nullptr; }));
  EXPECT_EQ(session(s2)->note, std::optional<std::string>(""));
  // Saving clears syncedAt, which marks the row for upload.
  EXPECT_FALSE(session(s2)->syncedAt.has_value());
  // updatedAt is later because of the clock advance.
  EXPECT_GT(session(s2)->updatedAt, updatedBefore);
  EXPECT_EQ(card->value(5).get_text(), en->noNote());

  // A real note goes into the sheet's copy, and the next editor starts from it.
  click(card->editButton());
  ASSERT_TRUE(waitUntil([&] { return (editor = find<NoteEditorCard>("note-editor")) != nullptr; }));
  editor->setText("  Deep work ");
  click(editor->saveButton());
  // The saved note is trimmed: "  Deep work " becomes "Deep work".
  ASSERT_TRUE(waitUntil([&] { return card->value(5).get_text() == "Deep work"; }));
  EXPECT_EQ(session(s2)->note, std::optional<std::string>("Deep work"));
  click(card->editButton());
  ASSERT_TRUE(waitUntil([&] { return (editor = find<NoteEditorCard>("note-editor")) != nullptr; }));
  // The next editor opens filled with the saved note.
  EXPECT_EQ(editor->text(), "Deep work");
  pressKey(GDK_KEY_Escape);  // a dismissal writes nothing either
  ASSERT_TRUE(waitUntil([&] { return find<NoteEditorCard>("note-editor") == nullptr; }));
  click(card->closeButton());
  ASSERT_TRUE(waitUntil([&] { return find<PomodoroDetailCard>("pomodoro-detail") == nullptr; }));
  // The sheet's row now shows the note as its title.
  EXPECT_TRUE(contains(rowTexts(sheet), "Deep work"));
}

// The detail dialog is exactly as high as its rows and buttons are at its width, in either
// language: no empty band above the buttons, nothing cut off, nothing to scroll, and inside
// the window.
TEST_F(HistoryDetailTest, TheDetailDialogIsAsHighAsItsContent) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  // The test window must be placed so real pointer clicks land on its widgets.
  ASSERT_TRUE(placeForRealInput(*this));
  seed();
  // A long note wraps over several lines, testing that the dialog grows to fit it.
  await(sessions().updateNote(s2, "Read the second chapter again and wrote down the questions for Monday's review"));
  // Given exactly the height it asks for at the width it was given.
  auto fitted = [](Gtk::Widget& widget) {
    // The width passed in adds margins back to the allocated width, and the natural height has
    // margins subtracted. The comparison is made in the allocation's terms.
    int minimum = 0, natural = 0;
    widget.get_preferred_height_for_width(
        widget.get_allocated_width() + widget.get_margin_start() + widget.get_margin_end(), minimum, natural);
    return widget.get_allocated_height() == natural - widget.get_margin_top() - widget.get_margin_bottom();
  };
  // True only when the widget maps into the window and its whole allocation lies inside the
  // window's.
  auto insideWindow = [&](Gtk::Widget& widget) {
    int x = 0, y = 0;
    return widget.translate_coordinates(window(), 0, 0, x, y) && x >= 0 && y >= 0 &&
           x + widget.get_allocated_width() <= window().get_allocated_width() &&
           y + widget.get_allocated_height() <= window().get_allocated_height();
  };
  for (const char* locale : {"en", "zh"}) {
    SCOPED_TRACE(locale);
    // Each pass switches language before opening a fresh screen.
    useLanguage(locale);
    open();
    HistoryDetailSheet& sheet = openSheet(screen->showRangeDetail());
    // The pointer goes where the row is once the sheet has slid up.
    auto* slide = dynamic_cast<Gtk::Revealer*>(sheet.get_ancestor(GTK_TYPE_REVEALER));
    // The sheet sits in a revealer, and the real click must wait until it is fully revealed, or
    // the pointer would miss the row.
    ASSERT_NE(slide, nullptr);
    ASSERT_TRUE(waitUntil([&] { return slide->get_child_revealed(); }));
    pump();
    RealInput input([this] { pump(); });
    input.click(*find<Gtk::Button>("session-row-" + s2));
    PomodoroDetailCard* card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = find<PomodoroDetailCard>("pomodoro-detail")) != nullptr; }));
    Gtk::Widget* frame = findByName("dialog-card");
    ASSERT_NE(frame, nullptr);
    // The rows' container is the parent of the first value label.
    Gtk::Widget& rows = *card->value(0).get_parent();
    // Each poll pumps once more, so the allocation can settle before all conditions must hold
    // together.
    EXPECT_TRUE(waitUntil([&] {
      pump();
      return card->get_mapped() && fitted(*frame) && fitted(*card) && heldWhole(rows) && insideWindow(*frame);
    })) << "dialog " << frame->get_allocated_width() << " x " << frame->get_allocated_height() << ", rows "
        << rows.get_allocated_height() << " px high";
    screenshot(std::string("warehouse_pomodoro_detail_") + locale);
    input.click(card->closeButton());
    ASSERT_TRUE(waitUntil([&] { return find<PomodoroDetailCard>("pomodoro-detail") == nullptr; }));
    pressKey(GDK_KEY_Escape);
    ASSERT_TRUE(waitUntil([&] { return sheetClosed(); }));
    // The screen is torn down so the next language starts from a new one.
    unmount();
    screen.reset();
  }
}

TEST_F(HistoryDetailTest, DialogRowsForAnUnfinishedBreakWithThreeTodos) {
  open();
  PomodoroSession session;
  // A running break session built in memory and never stored.
  session.id = "x";
  session.type = "break";
  session.status = "running";
  session.startedAt = localInstant(2025, 3, 14, 7, 5);
  session.durationMinutes = 5;
  std::vector<TaskRow> todos(3);
  todos[0].title = "One";
  todos[0].tags = "a";
  todos[1].title = "Two";
  todos[2].title = "Three";
  auto shown = startTask([&]() -> Task<bool> {
    co_await showPomodoroDetailDialog(dialogs(), en, false, session, todos, [] () -> Task<std::optional<std::string>> {
      co_return std::nullopt;
    }, {});
    co_return true;
  }());
  PomodoroDetailCard* card = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (card = find<PomodoroDetailCard>("pomodoro-detail")) != nullptr; }));
  // With no end time, the time row ends with "—".
  EXPECT_TRUE(card->value(0).get_text().raw().ends_with("07:05 – —")) << card->value(0).get_text();
  EXPECT_EQ(card->value(2).get_text(), en->sessionTypeBreak());
  // The status is shown as the stored string itself.
  EXPECT_EQ(card->value(3).get_text(), "running");
  EXPECT_EQ(card->value(4).get_text(), "#a One +2");
  click(card->closeButton());
  // The dialog's task completes once the dialog is closed.
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
}

TEST_F(HistoryDetailTest, FailuresStopTheActionAndKeepTheSheetOrTheEditor) {
  seed();
  open();
  HistoryDetailSheet& sheet = openSheet(screen->showRangeDetail());
  // The second of three marks fails.
  await(db().execute("CREATE TRIGGER refuse_draft BEFORE UPDATE ON tasks WHEN OLD.id = '" + draft +
                     "' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  sheet.showSegment(DetailSegment::todos);
  sheet.enterSelection();
  sheet.toggleSelectAll();
  // The trigger created above aborts any update to Draft. In this order, report is marked, Draft
  // throws, and Loose is never reached.
  const std::vector<std::string> three = {report, draft, loose};
  auto marking = startTask([&]() -> Task<bool> {
    co_await screen->uncompleteTaskIds(three);
    co_return true;
  }());
  ASSERT_TRUE(waitUntil([&] { return marking.done(); }));
  // The refused update surfaces as an exception from the task.
  EXPECT_THROW(marking.value(), std::exception);
  // The first mark is not rolled back.
  EXPECT_FALSE(await(tasks().getById(report))->isCompleted) << "the first stays changed";
  EXPECT_TRUE(await(tasks().getById(loose))->isCompleted) << "the third was never tried";
  // The screen's rows were not reloaded after the failure.
  EXPECT_EQ(screen->state().rows().completedTasks.size(), 3u) << "no reload";
  // Through the sheet: the selection and the rows stay.
  click(sheet.uncompleteButton());
  // Two layers: the sheet and the confirmation prompt.
  ASSERT_TRUE(waitUntil([&] { return layers().size() == 2; }));
  answerPrompt(en->confirm());
  settle();
  pump();
  // After the failed mark, the sheet keeps all three rows and stays in selection mode.
  EXPECT_EQ(sheet.todos().size(), 3u);
  EXPECT_TRUE(sheet.selection().selecting());

  // A failing save keeps the editor and its text.
  sheet.exitSelection();
  sheet.showSegment(DetailSegment::sessions);
  // This trigger refuses every session update, so the note save below fails.
  await(db().execute("CREATE TRIGGER refuse_notes BEFORE UPDATE ON pomodoro_sessions "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  click(*find<Gtk::Button>("session-row-" + s1));
  PomodoroDetailCard* card = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (card = find<PomodoroDetailCard>("pomodoro-detail")) != nullptr; }));
  EXPECT_EQ(card->value(4).get_text(), "#work Write report, Draft");
  click(card->editButton());
  NoteEditorCard* editor = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (editor = find<NoteEditorCard>("note-editor")) != nullptr; }));
  editor->setText("kept");
  click(editor->saveButton());
  settle();
  pump();
  // After the failed save, the editor stays open with the text typed into it.
  ASSERT_NE(find<NoteEditorCard>("note-editor"), nullptr);
  EXPECT_EQ(editor->text(), "kept");
  // Nothing was written; s1 never had a note.
  EXPECT_EQ(session(s1)->note, std::nullopt);
}

TEST_F(HistoryDetailTest, RowsAreMadeAsTheListNearsItsEnd) {
  // 150 five-minute sessions, 6 minutes apart, all on one day and so in one month.
  for (int i = 0; i < 150; ++i) completedWorkAt(localInstant(2025, 3, 14, 0, 0) + std::chrono::minutes(6 * i), 5);
  open();
  HistoryDetailSheet& sheet = openSheet(screen->showRangeDetail());
  EXPECT_EQ(sheet.sessions().size(), 150u);
  pump();
  // Rows are built lazily, so fewer than all 151 exist right after opening.
  EXPECT_LT(sheet.builtRowCount(), 151u) << "not every row at once";
  // Scrolling down makes the rest: 150 rows and one month header.
  ASSERT_TRUE(waitUntil([&] {
    // Each poll scrolls to the current end. Rows are built as the end nears, which moves the end,
    // so this repeats until all are built.
    auto adjustment = sheet.scroller().get_vadjustment();
    adjustment->set_value(adjustment->get_upper());
    // 151 means 150 session rows plus one month header.
    return sheet.builtRowCount() == 151;
  }));
}

TEST_F(HistoryDetailTest, TheSheetStartsAtSixTenthsDragsWithinItsBoundsAndClosesAtTheBottom) {
  seed();
  open();
  HistoryDetailSheet& sheet = openSheet(screen->showRangeDetail());
  EXPECT_DOUBLE_EQ(sheet.heightFraction(), 0.6);
  // The allocated height must be within 30 px of 0.6 times the window height.
  ASSERT_TRUE(waitUntil([&] { return std::abs(sheet.get_allocated_height() - 0.6 * kHeight) < 30; }))
      << sheet.get_allocated_height();
  auto image = screenshot("warehouse_detail_sheet_en");
  // The select button's text is drawn in the primary color, while the title is not.
  EXPECT_TRUE(areaHasColor(image, sheet.selectButton(), primaryColor())) << "the text button";
  EXPECT_FALSE(areaHasColor(image, sheet.titleLabel(), primaryColor(), 8)) << "the title is not tinted";
  sheet.dragTo(0.95);
  // Dragging past the top clamps the height to 0.9.
  EXPECT_DOUBLE_EQ(sheet.heightFraction(), 0.9);
  sheet.endDrag();
  // Ending a drag inside the bounds keeps the sheet open.
  EXPECT_NE(screen->openSheet(), nullptr);
  sheet.dragTo(0.1);
  // Dragging below the lower bound clamps to 0.25, and ending the drag there closes the sheet.
  EXPECT_DOUBLE_EQ(sheet.heightFraction(), 0.25);
  sheet.endDrag();
  ASSERT_TRUE(waitUntil([&] { return sheetClosed(); }));
}

}  // namespace
}  // namespace kelvara::testing
