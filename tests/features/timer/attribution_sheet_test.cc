#include "app/features/timer/attribution_sheet.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/modelbutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/core/tag_field/tag_autocomplete_field.h"
#include "app/features/timer/attribution_texts.h"
#include "app/data/local/database_provider.h"
#include "engine/view.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/session_attribution_repository.h"
#include "app/data/repositories/settings_keys.h"
#include "app/data/repositories/task_list_providers.h"
#include "app/data/repositories/locale_providers.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/real_input/real_input_window.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

using namespace std::chrono_literals;
using Ids = std::vector<std::string>;

class AttributionSheetTest : public ScreenTest {
 protected:
  void SetUp() override {
    plant();
    sessionId = finishWork();
  }

  void plant() {
    ringAndNotifyInEnglish();
    essay = await(tasks().create("#school Essay"));
    laundry = await(tasks().create("Laundry"));
  }

  // Runs one work period to its end; yields the session waiting for its todos.
  std::string finishWork() {
    await(engine().start());
    // 1500 seconds is 25 minutes of work on the fake clock.
    time.advance(1500s);
    settle();
    EXPECT_TRUE(timer().pendingAttributionSessionId.has_value());
    return timer().pendingAttributionSessionId.value_or("");
  }

  // An optional draft preselects choices and notes. The returned task keeps running until the
  // sheet closes.
  PendingTask<std::optional<AttributionResult>> open(std::optional<AttributionDraft> draft = std::nullopt) {
    auto shown = startTask(presentAttributionSheet(context(), sessionId, std::move(draft)));
    EXPECT_TRUE(waitUntil([&] { return findByName("attribution-sheet") != nullptr; }));
    // The todo list has loaded into the rows.
    EXPECT_TRUE(waitUntil([&] { return findByName("attribution-row-" + laundry.id) != nullptr; }));
    pump();
    return shown;
  }

  Gtk::ListBoxRow& row(const std::string& id) {
    auto* found = find<Gtk::ListBoxRow>("attribution-row-" + id);
    // Throws rather than returning null, so a missing row fails the test and names the id.
    if (!found) throw std::runtime_error("no row for " + id);
    return *found;
  }
  void tap(const std::string& id) {
    row(id).activate();
    pump();
  }
  void tapCircle(const std::string& id) {
    find<Gtk::Button>("attribution-circle-" + id)->clicked();
    pump();
  }
  bool chosen(const std::string& id) {
    return row(id).get_style_context()->has_class("kv-attribution-selected");
  }
  Gtk::Entry* note(const std::string& id) { return find<Gtk::Entry>("attribution-note-" + id); }
  // A chip counts as shown only if it is in the tree, visible and mapped.
  bool chipShown(const std::string& id) {
    auto* chip = findByName("attribution-chip-" + id);
    return chip && chip->get_parent() && chip->is_visible() && chip->get_mapped();
  }
  void harvest() {
    find<Gtk::Button>("attribution-harvest")->clicked();
    pump();
  }
  std::vector<SessionAttribution> attributions() {
    return await(container().read(sessionAttributionRepoProvider)->getForSessions({sessionId}));
  }
  // A database trigger aborts every insert into session_attributions with a message the test later
  // finds by "refused"; it is dropped by name to let the next harvest through.
  void refuseAttributions() {
    await(container().read(dbProvider)->execute(
        "CREATE TRIGGER refuse_attributions BEFORE INSERT ON session_attributions "
        "BEGIN SELECT RAISE(ABORT, 'the disk refused the write'); END"));
  }

  // The sheet with its "nothing chosen" message at the window's 360 pixels.
  void checkNarrowWindow(const std::string& locale);

  TaskRow essay;
  TaskRow laundry;
  std::string sessionId;
};

TEST_F(AttributionSheetTest, HarvestAttributesWithTheNoteCompletesMarkedTodosAndStartsTheBreakOnce) {
  auto shown = open();
  EXPECT_TRUE(find<Gtk::Label>("attribution-composer-hint")->get_visible());
  tap(essay.id);
  tapCircle(laundry.id);  // marking also chooses
  EXPECT_TRUE(chosen(essay.id));
  EXPECT_TRUE(chosen(laundry.id));
  ASSERT_NE(note(essay.id), nullptr);
  note(essay.id)->set_text(": outline");
  // Typing a note hides the hint.
  EXPECT_FALSE(find<Gtk::Label>("attribution-composer-hint")->get_visible());
  screenshot("attribution_sheet_chosen");

  const int64_t before = sessionCount();
  // Twice before anything has run: the second tap finds the buttons insensitive.
  auto* button = find<Gtk::Button>("attribution-harvest");
  button->clicked();
  // The first click disables both buttons at once, which is why the second click starts no second
  // break.
  EXPECT_FALSE(button->get_sensitive());
  EXPECT_FALSE(find<Gtk::Button>("attribution-abandon")->get_sensitive());
  button->clicked();
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  settle();
  ASSERT_TRUE(shown.value().has_value());
  EXPECT_EQ(shown.value()->kind, AttributionResult::Kind::commit);
  // The sheet has closed with no layer left.
  EXPECT_EQ(layers().size(), 0u);

  const auto work = session(sessionId);
  // Essay was chosen first and carries the note; Laundry adds only its title.
  EXPECT_EQ(work->note, "#school Essay: outline + Laundry");
  EXPECT_EQ(work->taskId, essay.id);
  Ids linked;
  for (const auto& link : attributions()) linked.push_back(link.taskId);
  // Sorted, as the order of the links is not checked.
  std::sort(linked.begin(), linked.end());
  Ids expected{essay.id, laundry.id};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(linked, expected);
  EXPECT_TRUE(await(tasks().getById(laundry.id))->isCompleted);
  EXPECT_FALSE(await(tasks().getById(essay.id))->isCompleted);
  EXPECT_EQ(sessionCount(), before + 1) << "one break session";
  EXPECT_EQ(timer().status, TimerStatus::running);
  EXPECT_TRUE(isBreakPhase(timer().phase));
  EXPECT_EQ(timer().pendingAttributionSessionId, std::nullopt);
}

TEST_F(AttributionSheetTest, NothingChosenShowsTheMessageForFourSecondsAndNotLinkedHarvestsToNoTodo) {
  auto shown = open();
  // Nothing chosen: harvest shows the need-select message instead of closing.
  harvest();
  const std::string message = container().read(stringsProvider)->attributionNeedSelect();
  EXPECT_TRUE(messageBar().showing());
  EXPECT_EQ(messageBar().text(), message);
  // Still up at 3.9 seconds and gone at 4.1, so the message lasts four seconds.
  time.advance(3900ms);
  EXPECT_TRUE(messageBar().showing());
  time.advance(200ms);
  EXPECT_FALSE(messageBar().showing());
  // The sheet stays, and the session is still pending.
  EXPECT_FALSE(shown.done());
  EXPECT_EQ(timer().pendingAttributionSessionId, sessionId);

  tap(essay.id);
  note(essay.id)->set_text("kept but not chosen");
  // Choosing "not linked" unchooses essay; its typed note is left in place.
  find<Gtk::ListBoxRow>("attribution-not-linked")->activate();
  pump();
  EXPECT_FALSE(chosen(essay.id));
  EXPECT_TRUE(find<Gtk::Widget>("attribution-not-linked")->get_style_context()->has_class("kv-attribution-selected"));
  harvest();
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  settle();
  // No note and no links, and the break still starts.
  EXPECT_EQ(session(sessionId)->note, std::nullopt);
  EXPECT_TRUE(attributions().empty());
  EXPECT_EQ(timer().status, TimerStatus::running);
}

// At the window's 360 pixels the hint and the "nothing chosen" message are shown whole, on more
// lines, and the message keeps clear of the sheet's buttons; in both languages.
void AttributionSheetTest::checkNarrowWindow(const std::string& locale) {
  {
    useLanguage(locale);
    auto shown = open();
    harvest();
    ASSERT_TRUE(messageBar().showing());
    bool painted = false;
    // Measures only after a frame has been painted, so the sizes below come from a real layout.
    view().afterNextFrame([&] { painted = true; });
    ASSERT_TRUE(waitUntil([&] { return painted; }));
    pump();
    // The fixture's narrow width, 360 pixels per the test names.
    EXPECT_EQ(window().get_allocated_width(), kWidth);

    auto* hint = find<Gtk::Label>("attribution-composer-hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->get_text(), attributionTexts(*container().read(stringsProvider)).composerHint);
    EXPECT_FALSE(hint->get_layout()->is_ellipsized()) << "the hint is cut";
    EXPECT_LE(hint->get_allocated_width(), kWidth);

    std::vector<Gtk::Widget*> labels = collect(messageBar().widget(), [](Gtk::Widget& w) {
      return dynamic_cast<Gtk::Label*>(&w) != nullptr;
    });
    ASSERT_EQ(labels.size(), 1u);
    auto* message = static_cast<Gtk::Label*>(labels[0]);
    EXPECT_FALSE(message->get_layout()->is_ellipsized()) << "the message is cut";
    // Wrapped onto at most three lines.
    EXPECT_GE(message->get_layout()->get_line_count(), 1);
    EXPECT_LE(message->get_layout()->get_line_count(), 3);
    int lineWidth = 0, lineHeight = 0;
    message->get_layout()->get_pixel_size(lineWidth, lineHeight);
    // The laid-out text's height fits the label's allocated height.
    EXPECT_LE(lineHeight, message->get_allocated_height()) << "the wrapped lines have room";

    // The message's card against every button of the sheet, in window coordinates.
    auto area = [&](Gtk::Widget& widget) {
      int x = 0, y = 0;
      widget.translate_coordinates(window(), 0, 0, x, y);
      return Gdk::Rectangle(x, y, widget.get_allocated_width(), widget.get_allocated_height());
    };
    Gtk::Widget& card = *message->get_parent();
    const Gdk::Rectangle cardArea = area(card);
    EXPECT_GE(cardArea.get_y(), 0);
    // The message card lies wholly inside the window's height.
    EXPECT_LE(cardArea.get_y() + cardArea.get_height(), kHeight);
    for (const char* name : {"attribution-abandon", "attribution-harvest", "attribution-new-todo"}) {
      Gdk::Rectangle button = area(*find<Gtk::Widget>(name));
      EXPECT_FALSE(cardArea.intersects(button)) << name << " is under the message";
    }
    // The message keeps its place at the window's bottom, and the sheet stands above it: no text,
    // field or button of the sheet that is in sight lies under it.
    EXPECT_GE(cardArea.get_y() + cardArea.get_height(), kHeight - 24) << "the message left the window's bottom";
    EXPECT_FALSE(cardArea.intersects(visibleArea(*find<Gtk::Widget>("sheet")))) << "the sheet is under the message";
    for (Gtk::Widget* widget : collect(*find<Gtk::Widget>("attribution-sheet"), [](Gtk::Widget& w) {
           return dynamic_cast<Gtk::Label*>(&w) || dynamic_cast<Gtk::Button*>(&w) || dynamic_cast<Gtk::Entry*>(&w);
         })) {
      // Rectangles of zero width are out of sight and skipped.
      const Gdk::Rectangle seen = visibleArea(*widget);
      auto* label = dynamic_cast<Gtk::Label*>(widget);
      EXPECT_FALSE(seen.get_width() > 0 && cardArea.intersects(seen))
          << (label ? std::string(label->get_text()) : std::string(widget->get_name())) << " is under the message";
    }
    // One screenshot per locale.
    screenshot("attribution_sheet_message_" + locale);
  }
}

TEST_F(AttributionSheetTest, AtThreeHundredSixtyPixelsTheHintAndTheMessageWrapAndCoverNoButton) {
  checkNarrowWindow("en");
}

TEST_F(AttributionSheetTest, AtThreeHundredSixtyPixelsTheChineseHintAndMessageWrapAndCoverNoButton) {
  checkNarrowWindow("zh");
}

TEST_F(AttributionSheetTest, AFailedAttributionKeepsTheSheetAndEveryChoiceAndHarvestMayRunAgain) {
  auto shown = open();
  tap(laundry.id);
  tapCircle(essay.id);
  note(laundry.id)->set_text(" folded");
  // Set after the choices, so only the attribution write fails.
  refuseAttributions();
  harvest();
  // Harvest turns sensitive again once the failed run has ended.
  ASSERT_TRUE(waitUntil([&] { return find<Gtk::Button>("attribution-harvest")->get_sensitive(); }));
  pump();
  EXPECT_FALSE(shown.done());
  EXPECT_TRUE(messageBar().showing());
  EXPECT_NE(messageBar().text().find("refused"), std::string::npos);
  EXPECT_TRUE(chosen(laundry.id));
  EXPECT_TRUE(chosen(essay.id));
  EXPECT_EQ(note(laundry.id)->get_text(), " folded");
  EXPECT_FALSE(await(tasks().getById(essay.id))->isCompleted) << "nothing after the failed step runs";
  EXPECT_EQ(timer().status, TimerStatus::idle);

  await(container().read(dbProvider)->execute("DROP TRIGGER refuse_attributions"));
  // The same choices and note go through once the trigger is gone.
  harvest();
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  settle();
  EXPECT_EQ(session(sessionId)->note, "Laundry folded + #school Essay");
  EXPECT_TRUE(await(tasks().getById(essay.id))->isCompleted);
}

TEST_F(AttributionSheetTest, EscapeAsksBackToSubmitKeepsTheSheetAndDiscardAbandonsTheSession) {
  auto shown = open();
  tap(essay.id);
  // The backdrop click leaves the sheet as the only layer.
  click(*findByName("sheet-backdrop"));
  EXPECT_EQ(layers().size(), 1u) << "a click outside does nothing";
  // Escape puts the confirmation up as a second layer.
  pressKey(GDK_KEY_Escape);
  ASSERT_EQ(layers().size(), 2u);
  EXPECT_NE(findLabel("Tomato not yet submitted"), nullptr);
  EXPECT_NE(findLabel("Closing will discard it; it won't enter the warehouse."), nullptr);
  click(*findByName("dialog-backdrop"));
  EXPECT_EQ(layers().size(), 2u) << "the question is not dismissed by a click outside";
  answerPrompt("Back to submit");
  EXPECT_EQ(layers().size(), 1u);
  EXPECT_FALSE(shown.done());
  EXPECT_TRUE(chosen(essay.id));

  const int64_t before = sessionCount();
  // The abandon button asks the same question.
  find<Gtk::Button>("attribution-abandon")->clicked();
  pump();
  answerPrompt("Discard tomato");
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  settle();
  EXPECT_EQ(shown.value()->kind, AttributionResult::Kind::abandon);
  EXPECT_EQ(session(sessionId)->status, "abandoned");
  // No break session was added; the timer is idle and nothing is pending.
  EXPECT_EQ(sessionCount(), before);
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_EQ(timer().pendingAttributionSessionId, std::nullopt);
}

TEST_F(AttributionSheetTest, NotesLiveAsLongAsTheComposerAndOnlyANewlyChosenTodoTakesTheFocus) {
  AttributionDraft draft;
  draft.selectedIds = {essay.id};
  draft.remarks = {{essay.id, ": intro"}};
  auto shown = open(draft);
  ASSERT_NE(note(essay.id), nullptr);
  EXPECT_EQ(note(essay.id)->get_text(), ": intro");
  EXPECT_TRUE(chipShown(essay.id));
  // A chip restored from the draft does not take the focus.
  EXPECT_NE(window().get_focus(), note(essay.id)) << "chips there at opening take no focus";

  tap(laundry.id);
  ASSERT_NE(note(laundry.id), nullptr);
  EXPECT_TRUE(waitUntil([&] { return window().get_focus() == note(laundry.id); }));

  // Unchosen through its chip's close icon, and chosen again: the same note.
  find<Gtk::Button>("attribution-chip-remove-" + essay.id)->clicked();
  pump();
  EXPECT_FALSE(chosen(essay.id));
  EXPECT_FALSE(chipShown(essay.id));
  tap(essay.id);
  EXPECT_TRUE(chipShown(essay.id));
  // The note survives being unchosen and chosen again.
  EXPECT_EQ(note(essay.id)->get_text(), ": intro");
  EXPECT_TRUE(chipShown(laundry.id));

  // Leaving for the edit sheet hands back every choice and note.
  note(laundry.id)->set_text("  wash ");
  auto* menu = find<Gtk::MenuButton>("attribution-menu-" + laundry.id);
  ASSERT_NE(menu, nullptr);
  auto found = collect(*menu->get_popover(), [](Gtk::Widget& w) { return w.get_name().find("attribution-edit-") == 0; });
  ASSERT_EQ(found.size(), 1u);
  dynamic_cast<Gtk::Button*>(found.front())->clicked();
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  const auto& result = *shown.value();
  EXPECT_EQ(result.kind, AttributionResult::Kind::openEdit);
  EXPECT_EQ(result.task->id, laundry.id);
  // Essay was unchosen and chosen again after Laundry, so it now comes second.
  EXPECT_EQ(result.draft.selectedIds, (Ids{laundry.id, essay.id}));
  EXPECT_EQ(result.draft.remarks.at(essay.id), ": intro");
  EXPECT_EQ(result.draft.remarks.at(laundry.id), "  wash ");
  // Leaving for the edit sheet keeps the session pending.
  EXPECT_EQ(timer().pendingAttributionSessionId, sessionId);
}

TEST_F(AttributionSheetTest, TheAddFieldPlantsATaggedTodoChosenLastAndPutsBackWhatFailed) {
  auto shown = open();
  tap(laundry.id);
  find<Gtk::Button>("attribution-new-todo")->clicked();
  pump();
  auto* field = find<TagAutocompleteField>("attribution-add-entry");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(waitUntil([&] { return window().get_focus() == field; }));

  // Blank text plants nothing; the field stays.
  field->set_text("   ");
  field->activate();
  pump();
  settle();
  EXPECT_EQ(container().read(activeTasksProvider).size(), 2u);
  ASSERT_NE(find<TagAutocompleteField>("attribution-add-entry"), nullptr);

  // Task inserts fail until the trigger named refuse_task_inserts is dropped.
  failTaskInserts();
  field->set_text("Broken #x");
  find<Gtk::Button>("attribution-add-button")->clicked();
  ASSERT_TRUE(waitUntil([&] { return messageBar().showing(); }));
  pump();
  // The failed line is back in the field and the add button works again.
  EXPECT_EQ(field->text(), "Broken #x");
  EXPECT_TRUE(find<Gtk::Button>("attribution-add-button")->get_sensitive());
  await(container().read(dbProvider)->execute("DROP TRIGGER refuse_task_inserts"));

  field->set_text("C #x");
  field->activate();
  ASSERT_TRUE(waitUntil([&] { return findByName("attribution-add-entry") == nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return container().read(activeTasksProvider).size() == 3u; }));
  pump();
  TaskRow planted;
  for (const auto& task : container().read(activeTasksProvider))
    if (task.title == "C") planted = task;
  EXPECT_EQ(planted.title, "C");
  // Stored without the hash sign.
  EXPECT_EQ(planted.tags, "x");
  EXPECT_TRUE(chosen(planted.id));
  EXPECT_TRUE(chipShown(planted.id));
  EXPECT_NE(findByName("attribution-new-todo"), nullptr);
  EXPECT_TRUE(find<Gtk::Widget>("attribution-new-todo")->get_visible());

  // The close icon clears what was typed before the field goes.
  find<Gtk::Button>("attribution-new-todo")->clicked();
  pump();
  find<TagAutocompleteField>("attribution-add-entry")->set_text("half typed");
  // The close icon clears the typed text, so the field reopens empty.
  find<Gtk::Button>("attribution-add-close")->clicked();
  pump();
  EXPECT_EQ(findByName("attribution-add-entry"), nullptr);
  find<Gtk::Button>("attribution-new-todo")->clicked();
  pump();
  EXPECT_EQ(find<TagAutocompleteField>("attribution-add-entry")->text(), "");

  harvest();
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  settle();
  Ids linked;
  for (const auto& link : attributions()) linked.push_back(link.taskId);
  EXPECT_EQ(linked.size(), 2u);
  EXPECT_NE(std::find(linked.begin(), linked.end(), planted.id), linked.end());
}

// With more todos than the list shows, "+ New todo" (reached with the wheel) opens the field in
// its place: in sight, focused and painted so, taking the keys.
TEST_F(AttributionSheetTest, TheNewTodoFieldOfALongListOpensInSight) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  for (int i = 0; i < 14; ++i) await(tasks().create("Chore " + std::to_string(i)));
  ASSERT_TRUE(placeForRealInput(*this));
  RealInput input([this] { pump(); });
  auto shown = open();
  auto* list = find<Gtk::ScrolledWindow>("attribution-scroller");
  auto* button = find<Gtk::Button>("attribution-new-todo");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(button, nullptr);
  // The button must start out of sight for the scrolling below to mean anything.
  ASSERT_FALSE(inSight(*button)) << "the list is short enough to show it";
  const auto [x, y] = RealInput::pointIn(*list);
  input.moveTo(x, y);
  // Up to 40 wheel notches, painting a frame after each, until the button comes into view.
  for (int notch = 0; notch < 40 && !inSight(*button); ++notch) {
    input.wheel(1);
    paintFrame();
  }
  ASSERT_TRUE(inSight(*button));

  // A real click, not a signal emit.
  input.click(*button);
  TagAutocompleteField* field = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    field = find<TagAutocompleteField>("attribution-add-entry");
    return field && window().get_focus() == field;
  }));
  paintFrame();
  EXPECT_TRUE(inSight(*field)) << "the field opened out of sight";
  // The theme's primary color inside the field's area stands for the focused frame.
  EXPECT_TRUE(areaHasColor(screenshot("attribution_new_todo_field"), *field, primaryColor()))
      << "no focused frame painted where the field is";
  // Real key events typed into the focused field.
  input.type("Fold");
  EXPECT_EQ(field->text(), "Fold");
}

// Essay is the timer's todo (put back by the restore) and is completed during the pomodoro,
// with its sub-todo Outline and Laundry.
class AttributionSheetDoneTest : public AttributionSheetTest {
 protected:
  void SetUp() override {
    plant();
    outline = await(tasks().create("Outline", NewTaskOptions{.parentId = essay.id}));
    writeKeys({{"timer_phase", "work"}, {"timer_status", "idle"}, {std::string(settings_keys::kTimerActiveTaskId), essay.id}});
    engine();
    settle();
    await(engine().start());
    // All three completions fall inside the session: 60 seconds in, with 1440 seconds left for
    // 1500 in all.
    time.advance(60s);
    await(tasks().complete(essay.id));
    await(tasks().complete(outline.id));
    await(tasks().complete(laundry.id));
    time.advance(1440s);
    settle();
    sessionId = timer().pendingAttributionSessionId.value_or("");
    ASSERT_EQ(timer().activeTaskId, essay.id);
  }
  TaskRow outline;
};

TEST_F(AttributionSheetDoneTest, TheTimersCompletedTodoLeadsChosenAndTickedAndTheCompletedSectionFollows) {
  auto shown = startTask(presentAttributionSheet(context(), sessionId, std::nullopt));
  // The completed header appears once the list and the session window have loaded.
  ASSERT_TRUE(waitUntil([&] { return findByName("attribution-completed-header") != nullptr; }));
  pump();
  EXPECT_TRUE(chosen(essay.id));
  auto* title = find<Gtk::Label>("attribution-title-" + essay.id);
  EXPECT_EQ(title->get_text(), "#school Essay");
  EXPECT_NE(std::string(pango_attr_list_to_string(title->get_attributes().gobj())).find("strikethrough true"),
            std::string::npos);
  tapCircle(essay.id);  // already done: the circle does nothing
  EXPECT_TRUE(chosen(essay.id));

  auto* header = find<Gtk::ListBoxRow>("attribution-completed-header");
  // Outline and Laundry only, since essay keeps its own row at the top.
  EXPECT_NE(findLabel("Completed during this pomodoro (2)"), nullptr) << "the timer's todo is not repeated";
  EXPECT_EQ(findByName("attribution-row-" + laundry.id), nullptr) << "closed at first";
  header->activate();
  pump();
  ASSERT_NE(findByName("attribution-row-" + laundry.id), nullptr);
  auto* subtitle = find<Gtk::Label>("attribution-subtitle-" + outline.id);
  ASSERT_NE(subtitle, nullptr);
  EXPECT_EQ(subtitle->get_text(), "  ↳ #school Essay");
  // Completed rows are drawn without strike-through.
  EXPECT_EQ(std::string(pango_attr_list_to_string(find<Gtk::Label>("attribution-title-" + laundry.id)->get_attributes().gobj()))
                .find("strikethrough"),
            std::string::npos);

  // Choosing the sub-todo drops its parent; choosing the parent again drops the sub-todo.
  tap(outline.id);
  EXPECT_TRUE(chosen(outline.id));
  EXPECT_FALSE(chosen(essay.id));
  tap(essay.id);
  EXPECT_FALSE(chosen(outline.id));

  // Read before harvest so it can be compared after.
  const Instant completedAt = *await(tasks().getById(essay.id))->completedAt;
  harvest();
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  settle();
  EXPECT_EQ(session(sessionId)->taskId, essay.id);
  // Harvest leaves the completion time as it was.
  EXPECT_EQ(await(tasks().getById(essay.id))->completedAt, completedAt) << "not completed again";
}

TEST_F(AttributionSheetTest, ChineseTextsAndTheFutureSectionWithItsCount) {
  changeSettings([](AppSettings s) {
    s.locale = "zh";
    return s;
  });
  // Thirty hours ahead, date only, so Later falls in the future section.
  const DateTime tomorrow = DateTime::localFromInstant(time.now() + std::chrono::hours(30));
  const TaskRow later = await(tasks().create("Later", NewTaskOptions{.deadline = tomorrow, .deadlineIsDateOnly = true}));
  await(tasks().create("Later sub", NewTaskOptions{.parentId = later.id}));
  auto shown = open();
  // The zh locale's labels for the title, question, hint, "not linked" row, future header with its
  // count and harvest button.
  for (const char* text : {"恭喜收获一个番茄！🍅", "这个番茄属于哪个土豆？", "点击下方土豆，可在名称后加备注", "不属于任何土豆",
                           "未来 · 1 个", "收获番茄"})
    EXPECT_NE(findLabel(text), nullptr) << text;
  EXPECT_NE(findButton("放弃番茄"), nullptr);
  EXPECT_NE(findButton("新增土豆"), nullptr);
  EXPECT_EQ(findByName("attribution-row-" + later.id), nullptr);
  find<Gtk::ListBoxRow>("attribution-future-header")->activate();
  pump();
  ASSERT_NE(findByName("attribution-row-" + later.id), nullptr);
  find<Gtk::Button>("attribution-children-" + later.id)->clicked();
  pump();
  EXPECT_NE(findLabel("未来 · 2 个"), nullptr) << "the opened sub-todo counts";
  tap(later.id);
  EXPECT_EQ(note(later.id)->get_placeholder_text(), "备注");
  screenshot("attribution_sheet_chinese");

  find<Gtk::Button>("attribution-abandon")->clicked();
  pump();
  EXPECT_NE(findLabel("这个番茄还未提交"), nullptr);
  answerPrompt("确认作废");
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  EXPECT_EQ(shown.value()->kind, AttributionResult::Kind::abandon);
}

// A long list makes its first rows only and the next ones as the real wheel scrolls near them;
// a new list from the store keeps the rows that show the same, and makes anew only the changed one.
TEST_F(AttributionSheetTest, ALongListMakesTheRowsNearTheViewAndKeepsTheRowsThatStayed) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  ASSERT_TRUE(placeForRealInput(*this));
  RealInput input([this] { pump(); });
  std::vector<TaskRow> many;
  for (int i = 0; i < 150; ++i) many.push_back(await(tasks().create("Todo " + std::to_string(i))));
  settle();
  auto shown = startTask(presentAttributionSheet(context(), sessionId, std::nullopt));
  // The newest first.
  ASSERT_TRUE(waitUntil([&] { return findByName("attribution-row-" + many.back().id) != nullptr; }));
  pump();
  // Counts only list rows named attribution-row-.
  auto made = [&] {
    return collect(*findByName("attribution-list"), [](Gtk::Widget& w) {
             return w.get_name().raw().rfind("attribution-row-", 0) == 0 && dynamic_cast<Gtk::ListBoxRow*>(&w);
           }).size();
  };
  const size_t first = made();
  EXPECT_GT(first, 5u);
  EXPECT_LT(first, 100u) << "every row of the 152 todos was made";
  EXPECT_EQ(findByName("attribution-row-" + laundry.id), nullptr);

  // The newest todo renamed: its row is made anew, the others stay.
  Gtk::ListBoxRow* second = &row(many[148].id);
  await(tasks().update(many.back().id, TasksCompanion{.title = std::string("Renamed")}));
  ASSERT_TRUE(waitUntil([&] {
    // Settles inside the wait so the store's new list reaches the sheet.
    settle();
    auto* title = find<Gtk::Label>("attribution-title-" + many.back().id);
    return title && title->get_text().find("Renamed") != Glib::ustring::npos;
  }));
  // The unchanged row keeps its address and the row count stays the same.
  EXPECT_EQ(&row(many[148].id), second) << "a row that shows the same was made anew";
  EXPECT_EQ(made(), first);

  // The wheel over the list reaches its end: the oldest todo's row is made there.
  const auto [x, y] = RealInput::pointIn(*findByName("attribution-scroller"));
  input.moveTo(x, y);
  EXPECT_TRUE(waitUntil([&] {
    // Five notches at a time until the oldest row is made.
    input.wheel(5);
    pump();
    return findByName("attribution-row-" + laundry.id) != nullptr;
  }));
  EXPECT_GT(made(), first);

  // Abandoned so the pending sheet task ends.
  find<Gtk::Button>("attribution-abandon")->clicked();
  pump();
  answerPrompt("Discard tomato");
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
}

}  // namespace
}  // namespace kelvara::testing
