/*
 * Exercises the modal hosts of the screen fixture: sheets, dialogs and the prompter stack layers
 * over a page. Each presentation runs as a task that ends with the value its content passes to a
 * ModalResult, or with no value when Escape or a backdrop click dismisses it. The tests check the
 * layer count and that focus stays inside the top layer and comes back afterwards. They also check
 * that sheet heights follow their content and the window, that back keys close the top layer
 * before the page, and that layers make room for the message bar. RealInputModalTest sends real
 * pointer and key events through the display instead of calling widgets directly.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/core/ui/pointer_controls.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/real_input/real_input_window.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

// Every test here runs over a page holding one button, so focus returning to the page and keys
// leaking past a layer both have a target to show up on.
class ModalHostsTest : public ScreenTest {
 protected:
  void SetUp() override {
    page.pack_start(pageButton, Gtk::PACK_SHRINK);
    mount(page);
  }

  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button pageButton{"Under the sheet"};
};

// A sheet with an entry and an OK button that answers with the entry's text.
struct EntrySheet {
  // The click handler keeps its own copy of result; the first test's "picked" answer shows that
  // finishing this copy completes the presentation passed to present.
  explicit EntrySheet(ModalResult<std::string> result) {
    box.pack_start(entry, Gtk::PACK_SHRINK);
    box.pack_start(ok, Gtk::PACK_SHRINK);
    entry.set_name("sheet-entry");
    ok.signal_clicked().connect([this, result] { result.finish(entry.get_text()); });
    box.show_all();
  }
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
  Gtk::Entry entry;
  Gtk::Button ok{"OK"};
};

TEST_F(ModalHostsTest, SheetAnswersAndEscapeOrBackdropDismisses) {
  {
    // Each block is scoped, so its sheet widgets and result are destroyed before the next
    // presentation starts.
    ModalResult<std::string> result;
    EntrySheet sheet(result);
    // pump lets the sheet mount before the layer count is read.
    auto shown = startTask(sheets().present(sheet.box, result));
    pump();
    ASSERT_EQ(layers().size(), 1u);
    sheet.entry.set_text("picked");
    // clicked() emits the signal directly, without pointer input.
    sheet.ok.clicked();
    ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
    EXPECT_EQ(shown.value(), std::optional<std::string>("picked"));
    EXPECT_EQ(layers().size(), 0u);
  }
  {
    ModalResult<std::string> result;
    EntrySheet sheet(result);
    auto shown = startTask(sheets().present(sheet.box, result));
    pump();
    pressKey(GDK_KEY_Escape);
    ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
    EXPECT_FALSE(shown.value().has_value());
  }
  {
    ModalResult<std::string> result;
    EntrySheet sheet(result);
    auto shown = startTask(sheets().present(sheet.box, result));
    pump();
    // The backdrop is the named widget behind the sheet; a click on it dismisses the sheet just as
    // Escape does.
    click(*findByName("sheet-backdrop"));
    ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
    EXPECT_FALSE(shown.value().has_value());
    EXPECT_EQ(layers().size(), 0u);
  }
}

TEST_F(ModalHostsTest, TallSheetScrollsWithinTheWindow) {
  ModalResult<std::string> result;
  EntrySheet sheet(result);
  // 1500 px is a height request far above the window, so the sheet has to cap itself and scroll
  // its content.
  sheet.box.set_size_request(-1, 1500);
  auto shown = startTask(sheets().present(sheet.box, result));
  auto* frame = findByName("sheet");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(waitUntil([&] {
    pump();
    // check_resize forces the pending size negotiation, so allocations are read after any resize
    // has taken effect.
    window().check_resize();
    return frame->get_allocated_height() > 1 && frame->get_allocated_height() <= kHeight;
  }));
  // A smaller window takes the sheet down with it.
  window().resize(kWidth, 500);
  EXPECT_TRUE(waitUntil([&] {
    pump();
    window().check_resize();
    // Both the window and the sheet must reach the new height; the sheet may be shorter but never
    // taller.
    return window().get_allocated_height() == 500 && frame->get_allocated_height() <= 500;
  }));
  // finish with no value ends the task, and the wait lets it end before the test's locals go.
  result.finish();
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
}

// A sheet whose content changes after it opened (a row of controls that now wraps to more
// lines in the narrow window) takes the height that content needs, and gives it back.
TEST_F(ModalHostsTest, ASheetFollowsTheHeightOfItsContentWhenItChanges) {
  ModalResult<std::string> result;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::FlowBox row;
  row.set_selection_mode(Gtk::SELECTION_NONE);
  // With one to eight choices allowed per line, the row wraps by the available width alone.
  row.set_min_children_per_line(1);
  row.set_max_children_per_line(8);
  row.set_homogeneous(false);
  std::vector<std::unique_ptr<Gtk::Button>> choices;
  // The buttons live on the heap in choices, so they can be added during the test and outlive the
  // row's changes.
  auto addChoice = [&] {
    choices.push_back(std::make_unique<Gtk::Button>("A wide choice"));
    row.add(*choices.back());
    choices.back()->show();
  };
  addChoice();
  Gtk::Button save{"Save"};
  box.pack_start(row, Gtk::PACK_SHRINK);
  box.pack_start(save, Gtk::PACK_SHRINK);
  box.show_all();
  auto shown = startTask(sheets().present(box, result));
  Gtk::Widget* frame = findByName("sheet");
  ASSERT_NE(frame, nullptr);
  // True when Save is mapped and its whole height lies inside the window; an unmapped button or a
  // failed translation counts as not whole.
  auto saveWhole = [&] {
    int x = 0, y = 0;
    if (!save.get_mapped() || !save.translate_coordinates(window(), 0, 0, x, y)) return false;
    return y >= 0 && y + save.get_allocated_height() <= window().get_allocated_height();
  };
  auto nothingToScroll = [&] {
    // The sheet frame is a Bin whose child is the ScrolledWindow; any other child makes this
    // false.
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(static_cast<Gtk::Bin*>(frame)->get_child());
    if (!scroller) return false;
    auto adjustment = scroller->get_vadjustment();
    // No scroll range is left when the content's upper bound fits the page, with half a pixel
    // allowed for fractional sizes.
    return adjustment->get_upper() <= adjustment->get_page_size() + 0.5;
  };
  // Pumps the loop on every poll, so layout keeps running until the condition holds or waitUntil
  // gives up.
  auto settled = [&](const std::function<bool()>& condition) {
    return waitUntil([&] {
      pump();
      return condition();
    });
  };
  ASSERT_TRUE(settled([&] { return frame->get_allocated_height() > 1 && saveWhole() && heldWhole(box); }));
  // The one-line height is the reference both for the growth and for giving the height back.
  const int oneLine = frame->get_allocated_height();

  for (int i = 0; i < 9; ++i) addChoice();  // two choices a line at 360 px
  // Ten choices at two a line make five lines, so more than 100 px of growth over one line is
  // required, with nothing left to scroll.
  EXPECT_TRUE(settled([&] {
    return frame->get_allocated_height() > oneLine + 100 && saveWhole() && nothingToScroll() &&
           heldWhole(box);
  })) << "sheet " << frame->get_allocated_height() << " px high";
  screenshot("sheet_grown_with_its_content");

  // FlowBox wraps each added button in a FlowBoxChild, so the wrapper is what gets removed;
  // starting at 1 keeps the first choice, and with it one line.
  for (size_t i = 1; i < choices.size(); ++i) row.remove(*choices[i]->get_parent());
  // The height must return exactly to the one-line value, not merely shrink.
  EXPECT_TRUE(settled([&] { return frame->get_allocated_height() == oneLine && saveWhole() && heldWhole(box); }))
      << "sheet " << frame->get_allocated_height() << " px high";
  result.finish();
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
}

// The sheet is exactly as high as its content is at the window's width: no strip of empty
// sheet under the last control, nothing cut off. The content's height without a width (a
// wrapping text at one line, choices at one a line) is not the height it has at 360 px.
TEST_F(ModalHostsTest, ASheetIsAsHighAsItsContentAtTheWindowsWidth) {
  struct Case {
    const char* name;
    // fill adds the case's widgets to the box and moves their ownership into keep, which lives for
    // one pass of the loop.
    std::function<void(Gtk::Box&, std::vector<std::unique_ptr<Gtk::Widget>>&)> fill;
  };
  const Case cases[] = {
      {"text that wraps at 360 px",
       [](Gtk::Box& box, std::vector<std::unique_ptr<Gtk::Widget>>& keep) {
         auto label = std::make_unique<Gtk::Label>(
             "A reminder line long enough to need two or three lines in a narrow window, though one "
             "line would hold it in a wide one.");
         label->set_line_wrap(true);
         // A wide maximum lets the label ask for more than the window's width, so its height
         // depends only on where it wraps at the width it is given.
         label->set_max_width_chars(200);
         box.pack_start(*label, Gtk::PACK_SHRINK);
         keep.push_back(std::move(label));
       }},
      {"choices that stand on one line at 360 px",
       [](Gtk::Box& box, std::vector<std::unique_ptr<Gtk::Widget>>& keep) {
         auto row = std::make_unique<Gtk::FlowBox>();
         row->set_selection_mode(Gtk::SELECTION_NONE);
         row->set_max_children_per_line(8);
         for (const char* text : {"Same day", "09:00"}) {
           auto choice = std::make_unique<Gtk::Button>(text);
           row->add(*choice);
           keep.push_back(std::move(choice));
         }
         box.pack_start(*row, Gtk::PACK_SHRINK);
         keep.push_back(std::move(row));
       }},
      // Three to a line in the whole width, two where a scrollbar's width is taken from it.
      {"blocks three to a line at 360 px",
       [](Gtk::Box& box, std::vector<std::unique_ptr<Gtk::Widget>>& keep) {
         auto row = std::make_unique<Gtk::FlowBox>();
         row->set_selection_mode(Gtk::SELECTION_NONE);
         row->set_max_children_per_line(8);
         for (int i = 0; i < 3; ++i) {
           auto block = std::make_unique<Gtk::EventBox>();
           // Each block is a third of the window less 8 px of room for spacing, so three fit on a
           // line only when no scrollbar narrows the width.
           block->set_size_request(kWidth / 3 - 8, 40);
           row->add(*block);
           keep.push_back(std::move(block));
         }
         box.pack_start(*row, Gtk::PACK_SHRINK);
         keep.push_back(std::move(row));
       }},
  };
  // Every case runs twice: once with overlay scrollbars and once with scrollbars that take width.
  for (const Case& c : cases)
  for (const bool overlayScrollbar : {true, false}) {  // a desktop set to always show scrollbars
    SCOPED_TRACE(std::string(c.name) + (overlayScrollbar ? "" : ", scrollbars always shown"));
    ModalResult<std::string> result;
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 8};
    std::vector<std::unique_ptr<Gtk::Widget>> keep;
    c.fill(box, keep);
    Gtk::Button save{"Save"};
    box.pack_start(save, Gtk::PACK_SHRINK);
    box.show_all();
    auto shown = startTask(sheets().present(box, result));
    auto* frame = dynamic_cast<Gtk::Bin*>(findByName("sheet"));
    ASSERT_NE(frame, nullptr);
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(frame->get_child());
    ASSERT_NE(scroller, nullptr);
    // This is set after presenting, so the sheet must refit to a scrollbar style changed under it.
    scroller->set_overlay_scrolling(overlayScrollbar);
    auto fitted = [&] {
      int x = 0, y = 0;
      // Save must be mapped and lie wholly inside the window.
      const bool saveWhole = save.get_mapped() && save.translate_coordinates(window(), 0, 0, x, y) && y >= 0 &&
                             y + save.get_allocated_height() <= window().get_allocated_height();
      return saveWhole && heldWhole(box);
    };
    // On failure, the message reports the box's allocated height at the width it got.
    EXPECT_TRUE(waitUntil([&] {
      pump();
      return fitted();
    })) << "content " << box.get_allocated_height() << " px high at " << box.get_allocated_width() << " px";
    result.finish();
    ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  }
}

TEST_F(ModalHostsTest, SheetMayRefuseACloseRequest) {
  ModalResult<std::string> result;
  EntrySheet sheet(result);
  int requests = 0;
  SheetOptions options;
  // With onCloseRequest set, Escape and a backdrop click call it instead of closing the sheet.
  options.onCloseRequest = [&] { ++requests; };
  auto shown = startTask(sheets().present(sheet.box, result, options));
  pump();
  pressKey(GDK_KEY_Escape);
  click(*findByName("sheet-backdrop"));
  pump();
  // Both requests were counted and neither closed the sheet: the task is still pending and its
  // layer still open.
  EXPECT_EQ(requests, 2);
  EXPECT_FALSE(shown.done());
  EXPECT_EQ(layers().size(), 1u);
  // Clicks on the sheet itself are no close request.
  click(*findByName("sheet"));
  EXPECT_EQ(requests, 2);
  // An answer from the content still closes the sheet, with the value passed to finish.
  result.finish("kept");
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  EXPECT_EQ(shown.value(), std::optional<std::string>("kept"));
}

TEST_F(ModalHostsTest, FocusStaysInTheTopLayerAndReturnsAfterwards) {
  // Focus starts on the page so the test can check that it comes back there.
  focus(pageButton);
  ModalResult<std::string> result;
  EntrySheet sheet(result);
  auto shown = startTask(sheets().present(sheet.box, result));
  auto focusInSheet = [&] {
    auto* focused = window().get_focus();
    return focused && focused->is_ancestor(*layers().topRoot());
  };
  ASSERT_TRUE(waitUntil(focusInSheet));
  // The entry is the sheet's first focusable widget, so it gets the focus when the sheet is
  // presented.
  EXPECT_EQ(window().get_focus(), &sheet.entry);
  // Moving focus to the page by hand is undone, and focus goes back inside the top layer.
  pageButton.grab_focus();
  ASSERT_TRUE(waitUntil(focusInSheet));
  result.finish();
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  EXPECT_EQ(window().get_focus(), &pageButton);
}

TEST_F(ModalHostsTest, PromptIsAnsweredOrDismissed) {
  // The prompt holds a title, a text and styled buttons; its answer is the index of the pressed
  // button.
  Prompt prompt{"Delete this todo?", "It goes with its sub-todos.",
                {{"Cancel", PromptButtonStyle::text}, {"Delete", PromptButtonStyle::error}}};
  auto answered = startTask(prompter().ask(prompt));
  pump();
  ASSERT_NE(findLabel("Delete this todo?"), nullptr);
  ASSERT_NE(findLabel("It goes with its sub-todos."), nullptr);
  auto image = screenshot("prompt");
  // The backdrop dims the page; the card in the middle stays light.
  EXPECT_LT(pixel(image, 5, kHeight - 40).red(), 200);
  EXPECT_GT(pixel(image, kWidth / 2, kHeight / 2 - 60).red(), 240);
  answerPrompt("Delete");
  ASSERT_TRUE(waitUntil([&] { return answered.done(); }));
  // Delete is the second button, so the answer is index 1.
  EXPECT_EQ(answered.value(), std::optional<int>(1));

  auto dismissed = startTask(prompter().ask(prompt));
  pump();
  click(*findByName("dialog-backdrop"));
  ASSERT_TRUE(waitUntil([&] { return dismissed.done(); }));
  EXPECT_FALSE(dismissed.value().has_value());
  EXPECT_EQ(layers().size(), 0u);
}

// A question without a title (the warehouse's delete confirmation) starts with its text; one
// without a text is its title and its buttons.
TEST_F(ModalHostsTest, APromptWithoutTitleOrTextHasNoEmptyRow) {
  struct Case {
    const char* title;
    const char* text;
    const char* firstLine;
  };
  // With an empty title the text is the only label; with an empty text the title is.
  const Case cases[] = {
      {"", "Delete 3 selected todos?", "Delete 3 selected todos?"},
      {"Break finished", "", "Break finished"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    Prompt prompt{c.title, c.text, {{"Cancel", PromptButtonStyle::text}, {"Delete", PromptButtonStyle::error}}};
    auto answered = startTask(prompter().ask(prompt));
    pump();
    auto* card = find<Gtk::Box>("prompt");
    ASSERT_NE(card, nullptr);
    // Labels inside buttons are left out, so only the title and text labels count.
    auto labels = collect(*card, [](Gtk::Widget& w) {
      auto* label = dynamic_cast<Gtk::Label*>(&w);
      return label && !dynamic_cast<Gtk::Button*>(label->get_parent());
    });
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(dynamic_cast<Gtk::Label*>(labels[0])->get_text(), c.firstLine);
    // The line is the card's first row, with no blank row above it.
    ASSERT_TRUE(waitUntil([&] { return labels[0]->get_allocated_height() > 1; }));
    int x = 0, y = 0;
    ASSERT_TRUE(labels[0]->translate_coordinates(*card, 0, 0, x, y));
    // A top of 0 within the card means no empty row sits above the first line.
    EXPECT_EQ(y, 0);
    // A non-empty title means the text was the empty one.
    screenshot(std::string("prompt_") + (c.title[0] ? "without_text" : "without_title"));
    answerPrompt("Cancel");
    ASSERT_TRUE(waitUntil([&] { return answered.done(); }));
    // Cancel is the first button, index 0.
    EXPECT_EQ(answered.value(), std::optional<int>(0));
  }
}

TEST_F(ModalHostsTest, UndismissiblePromptWaitsForAButton) {
  // With the trailing false, neither Escape nor a backdrop click may end the prompt; only a button
  // answers it.
  Prompt prompt{"Give up this pomodoro?", "", {{"Back", PromptButtonStyle::outlined}, {"Give up", PromptButtonStyle::filled}}, false};
  auto answered = startTask(prompter().ask(prompt));
  pump();
  pressKey(GDK_KEY_Escape);
  click(*findByName("dialog-backdrop"));
  pump();
  EXPECT_FALSE(answered.done());
  answerPrompt("Back");
  ASSERT_TRUE(waitUntil([&] { return answered.done(); }));
  // Back is the first button, index 0.
  EXPECT_EQ(answered.value(), std::optional<int>(0));
}

TEST_F(ModalHostsTest, DialogOverASheetTakesEscapeFirst) {
  ModalResult<std::string> sheetResult;
  EntrySheet sheet(sheetResult);
  auto sheetShown = startTask(sheets().present(sheet.box, sheetResult));
  ModalResult<std::string> dialogResult;
  EntrySheet card(dialogResult);
  // The dialog opens over the sheet, making two layers.
  auto dialogShown = startTask(dialogs().present(card.box, dialogResult));
  pump();
  ASSERT_EQ(layers().size(), 2u);
  // Escape reaches only the top layer: the dialog ends with no value while the sheet stays.
  pressKey(GDK_KEY_Escape);
  ASSERT_TRUE(waitUntil([&] { return dialogShown.done(); }));
  EXPECT_FALSE(dialogShown.value().has_value());
  EXPECT_FALSE(sheetShown.done());

  ModalResult<std::string> second;
  EntrySheet field(second);
  // A second dialog over the same sheet answers through its OK button.
  auto valued = startTask(dialogs().present(field.box, second));
  pump();
  field.entry.set_text("25");
  field.ok.clicked();
  ASSERT_TRUE(waitUntil([&] { return valued.done(); }));
  EXPECT_EQ(valued.value(), std::optional<std::string>("25"));
  // Only the sheet's layer remains once that dialog is gone.
  EXPECT_EQ(layers().size(), 1u);
  sheetResult.finish();
  ASSERT_TRUE(waitUntil([&] { return sheetShown.done(); }));
}

// The back keys nobody took: a sheet or dialog on top closes first, then the page goes, also
// when nothing on it has the keyboard.
TEST_F(ModalHostsTest, BackKeysCloseTheTopLayerFirstThenThePage) {
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // make_managed hands the entry to the page box, which the navigator owns after the push.
  auto* field = Gtk::make_managed<Gtk::Entry>();
  field->set_name("page-field");
  page->pack_start(*field, Gtk::PACK_SHRINK);
  navigator().push(std::move(page), {.ownToolbar = true});
  pump();
  // The pushed page gives its first field the focus.
  ASSERT_EQ(window().get_focus(), field);

  ModalResult<std::string> result;
  EntrySheet card(result);
  auto shown = startTask(dialogs().present(card.box, result));
  pump();
  pressKey(GDK_KEY_Left, GDK_MOD1_MASK);  // the page stays under the dialog
  EXPECT_EQ(navigator().depth(), 1u);
  // With the dialog open, Escape closes only the dialog.
  pressKey(GDK_KEY_Escape);
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  EXPECT_EQ(navigator().depth(), 1u);
  // Focus goes back to the page's field once the dialog is gone.
  ASSERT_TRUE(waitUntil([&] { return window().get_focus() == field; }));
  pressKey(GDK_KEY_Escape);  // typed into the page's field
  // Escape in a field that nothing else handled leaves the page, so the depth drops to 0.
  EXPECT_EQ(navigator().depth(), 0u);

  // A page with nothing to focus, as the Preferences page while it loads.
  navigator().push(std::make_unique<Gtk::Label>("Loading"), {.ownToolbar = true});
  pump();
  // With no focus at all, Alt+Left still reaches the navigator and leaves the page.
  window().unset_focus();
  pressKey(GDK_KEY_Left, GDK_MOD1_MASK);
  EXPECT_EQ(navigator().depth(), 0u);
  pressKey(GDK_KEY_Escape);  // the shell alone: nothing to leave
  EXPECT_EQ(navigator().depth(), 0u);
}

// A form as the sheets and dialogs hold one: a button first, a line and a multi-line field, a
// label; a press beside the controls drops the keyboard focus, as the todo edit sheet's does.
struct FieldsForm {
  // Wraps the fields in an event box that takes button presses; a press that pressFellOnControl
  // does not place on a control clears the window's focus.
  FieldsForm() {
    box.pack_start(first, Gtk::PACK_SHRINK);
    box.pack_start(line, Gtk::PACK_SHRINK);
    // A minimum content height gives the text view room to be clicked.
    scroller.set_min_content_height(60);
    scroller.add(lines);
    box.pack_start(scroller, Gtk::PACK_SHRINK);
    box.pack_start(beside, Gtk::PACK_SHRINK);
    area.add(box);
    area.add_events(Gdk::BUTTON_PRESS_MASK);
    area.signal_button_press_event().connect([this](GdkEventButton* event) {
      if (!pressFellOnControl(*event, area))
        if (auto* window = dynamic_cast<Gtk::Window*>(area.get_toplevel())) window->unset_focus();
      // Returning false lets the press go on to its usual handlers.
      return false;
    });
    // firstPresses shows whether any key ever activated the first button.
    first.signal_clicked().connect([this] { ++firstPresses; });
    area.set_size_request(300, -1);
    area.show_all();
  }
  std::string linesText() const { return lines.get_buffer()->get_text(); }

  Gtk::EventBox area;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Button first{"First"};
  Gtk::Entry line;
  Gtk::ScrolledWindow scroller;
  Gtk::TextView lines;
  Gtk::Label beside{"Beside the fields"};
  int firstPresses = 0;
};

enum class Host { sheet, dialog };
enum class Field { line, lines };

class RealInputModalTest : public ModalHostsTest {
 protected:
  void SetUp() override {
    ModalHostsTest::SetUp();
    // Without real input the whole fixture is skipped before any input object exists.
    if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
    ASSERT_TRUE(placeForRealInput(*this));
    input = std::make_unique<RealInput>([this] { pump(); });
  }
  void TearDown() override {
    // The input is released before the base class's TearDown runs.
    input.reset();
    ModalHostsTest::TearDown();
  }
  // Presents the form in the chosen host, then waits until the text view is mapped and the form
  // laid out, so real clicks land on placed widgets. The shared result is what each test finishes.
  PendingTask<std::optional<bool>> show(Host host, FieldsForm& form) {
    auto shown = host == Host::sheet ? startTask(sheets().present(form.area, result))
                                     : startTask(dialogs().present(form.area, result));
    EXPECT_TRUE(waitUntil([&] { return form.lines.get_mapped() && form.area.get_allocated_height() > 1; }));
    pumpSome();
    return shown;
  }
  void pumpSome() {
    // Five rounds are used because real events come back through the display and may need more
    // than one round.
    for (int i = 0; i < 5; ++i) pump();
  }

  ModalResult<bool> result;
  std::unique_ptr<RealInput> input;
};

TEST_F(RealInputModalTest, AClickIntoAFieldOfASheetOrADialogGivesItTheFocusAndTheKeys) {
  struct Case {
    Host host;
    Field field;
  };
  for (const Case c : {Case{Host::sheet, Field::line}, Case{Host::sheet, Field::lines}, Case{Host::dialog, Field::line},
                       Case{Host::dialog, Field::lines}}) {
    SCOPED_TRACE(std::string(c.host == Host::sheet ? "sheet" : "dialog") + (c.field == Field::line ? " line" : " lines"));
    // The previous pass finished result, so each pass starts with a fresh one.
    result = ModalResult<bool>();
    FieldsForm form;
    auto shown = show(c.host, form);
    // The cast gives both branches of the conditional one type.
    Gtk::Widget& field = c.field == Field::line ? static_cast<Gtk::Widget&>(form.line) : form.lines;
    input->click(field);
    pumpSome();
    EXPECT_EQ(window().get_focus(), &field);
    input->type("hi there");
    pumpSome();
    EXPECT_EQ(window().get_focus(), &field);
    EXPECT_EQ(c.field == Field::line ? std::string(form.line.get_text()) : form.linesText(), "hi there");
    // No key reached the First button.
    EXPECT_EQ(form.firstPresses, 0);
    result.finish(true);
    ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  }
}

TEST_F(RealInputModalTest, AClickBesideTheFieldsDropsTheFocusAndItStaysDropped) {
  for (const Host host : {Host::sheet, Host::dialog}) {
    SCOPED_TRACE(host == Host::sheet ? "sheet" : "dialog");
    result = ModalResult<bool>();
    FieldsForm form;
    auto shown = show(host, form);
    input->click(form.line);
    pumpSome();
    ASSERT_EQ(window().get_focus(), &form.line);
    // The label is not a control, so the press clears the focus.
    input->click(form.beside);
    pumpSome();
    EXPECT_EQ(window().get_focus(), nullptr);
    input->type(" ");  // would press a focused first button
    pumpSome();
    EXPECT_EQ(form.firstPresses, 0);
    // Tab from nothing still stays in the layer.
    input->key("Tab");
    pumpSome();
    Gtk::Widget* focused = window().get_focus();
    // focused is refreshed on each poll, so the check reads the focus after the Tab has been
    // handled.
    ASSERT_TRUE(waitUntil([&] {
      focused = window().get_focus();
      return focused && focused->is_ancestor(*layers().topRoot());
    }));
    result.finish(true);
    ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  }
}

// Counts focus moves to a widget outside the top layer, seen before they take effect.
struct FocusUnderLayerCounter {
  explicit FocusUnderLayerCounter(ScreenTest& test) {
    // The false argument connects this before the default handler, so each focus move is seen
    // before it is applied. A move to a widget outside the top layer's root counts; a move to
    // nothing, or with no layer, does not.
    connection = test.window().signal_set_focus().connect(
        [&test, this](Gtk::Widget* focus) {
          Gtk::Widget* top = test.layers().topRoot();
          if (focus && top && !focus->is_ancestor(*top)) ++count;
        },
        false);
  }
  // The handler refers to this object, so it is disconnected when the counter goes.
  ~FocusUnderLayerCounter() { connection.disconnect(); }
  int count = 0;
  sigc::connection connection;
};

TEST_F(RealInputModalTest, KeysQueuedAfterAClickBesideTheFieldsStayInTheLayer) {
  int pagePresses = 0;
  // Any press of the page button shows a key leaking under the layer.
  sigc::connection pressed = pageButton.signal_clicked().connect([&] { ++pagePresses; });
  for (const Host host : {Host::sheet, Host::dialog}) {
    SCOPED_TRACE(host == Host::sheet ? "sheet" : "dialog");
    result = ModalResult<bool>();
    FieldsForm form;
    auto shown = show(host, form);
    input->click(form.line);
    input->click(form.beside);
    pumpSome();
    ASSERT_EQ(window().get_focus(), nullptr);
    FocusUnderLayerCounter under(*this);
    // Tab and space go out together, so space may arrive before Tab's focus move has finished.
    input->keysAtOnce({"Tab", "space"});
    // Both keys handled (on a busy machine they may take a while to arrive).
    waitUntil([&] { return form.firstPresses + pagePresses > 0; });
    pumpSome();
    EXPECT_EQ(under.count, 0);
    EXPECT_EQ(pagePresses, 0);
    // Tab from no focus lands on the layer's first control, and space presses it once.
    EXPECT_EQ(window().get_focus(), &form.first);
    EXPECT_EQ(form.firstPresses, 1);
    result.finish(true);
    ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  }
  pressed.disconnect();
}

TEST_F(RealInputModalTest, ShiftTabFromTheFirstControlOfALayerReachesItsLast) {
  for (const Host host : {Host::sheet, Host::dialog}) {
    SCOPED_TRACE(host == Host::sheet ? "sheet" : "dialog");
    result = ModalResult<bool>();
    FieldsForm form;
    auto shown = show(host, form);
    input->click(form.line);
    pumpSome();
    FocusUnderLayerCounter under(*this);
    // One step back from the line field reaches First.
    input->key("Tab", true);
    waitUntil([&] { return window().get_focus() == &form.first; });
    ASSERT_EQ(window().get_focus(), &form.first);
    input->key("Tab", true);
    waitUntil([&] { return window().get_focus() != &form.first; });
    // One more step back wraps to the last focusable control, the text view; the label takes no
    // focus.
    EXPECT_EQ(window().get_focus(), &form.lines);
    EXPECT_EQ(under.count, 0);
    result.finish(true);
    ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  }
}

// A message shown while a sheet or a dialog is open lies at the window's bottom and the layer's
// content stands above it, every text and button of it readable, until the message goes; a
// layer opened while the message shows makes room as well.
TEST_F(ModalHostsTest, AMessageOverALayerLiesAtTheBottomAndCoversNoneOfItsContent) {
  enum class Kind { shortSheet, tallSheet, dialog };
  struct Case {
    const char* name;
    Kind kind;
    int lines;
    bool messageFirst;
  };
  // Line counts set the height: 3 for a short sheet, 40 to make a sheet scroll, 12 for the dialog.
  // The last case shows the message before the sheet opens.
  for (const Case c : {Case{"short sheet", Kind::shortSheet, 3, false}, Case{"tall sheet", Kind::tallSheet, 40, false},
                       Case{"dialog", Kind::dialog, 12, false}, Case{"sheet after the message", Kind::shortSheet, 3, true}}) {
    SCOPED_TRACE(c.name);
    const std::string message =
        "A message long enough to wrap onto two or three lines in the narrow window over the layer";
    if (c.messageFirst) messageBar().showText(message, std::chrono::seconds(4));
    ModalResult<bool> result;
    Gtk::Box content{Gtk::ORIENTATION_VERTICAL, 4};
    std::vector<std::unique_ptr<Gtk::Label>> lines;
    for (int i = 0; i < c.lines; ++i) {
      lines.push_back(std::make_unique<Gtk::Label>("Line " + std::to_string(i) + " of the layer"));
      content.pack_start(*lines.back(), Gtk::PACK_SHRINK);
    }
    Gtk::Button done{"Done"};
    content.pack_start(done, Gtk::PACK_SHRINK);
    content.show_all();
    auto shown = c.kind == Kind::dialog ? startTask(dialogs().present(content, result))
                                        : startTask(sheets().present(content, result));
    // Done being mapped and sized means the layer has been laid out.
    ASSERT_TRUE(waitUntil([&] { return done.get_mapped() && done.get_allocated_height() > 1; }));
    paintFrame();
    Gtk::Widget& frame = *findByName(c.kind == Kind::dialog ? "dialog-card" : "sheet");
    // The frame's visible area without the message is the reference for where the layer goes back.
    const Gdk::Rectangle alone = visibleArea(frame);
    if (!c.messageFirst) messageBar().showText(message, std::chrono::seconds(4));
    // Painting twice gives the layout a second pass after the message appears.
    paintFrame();
    paintFrame();

    // The bar holds exactly one label, and its parent is the visible message card.
    std::vector<Gtk::Widget*> cards = collect(messageBar().widget(), [](Gtk::Widget& w) {
      return dynamic_cast<Gtk::Label*>(&w) != nullptr;
    });
    ASSERT_EQ(cards.size(), 1u);
    const Gdk::Rectangle card = visibleArea(*cards[0]->get_parent());
    ASSERT_GT(card.get_height(), 0);
    // Ending within 24 px of the window's bottom counts as lying at the bottom.
    EXPECT_GE(card.get_y() + card.get_height(), kHeight - 24) << "the message left the window's bottom";
    EXPECT_FALSE(card.intersects(visibleArea(frame))) << "the layer is under the message";
    // In a tall sheet the rows scrolled to the end are clear of it too.
    if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(content.get_ancestor(GTK_TYPE_SCROLLED_WINDOW))) {
      auto adjustment = scroller->get_vadjustment();
      // Scrolling to the upper bound shows the last rows, which must also clear the card.
      adjustment->set_value(adjustment->get_upper());
      paintFrame();
    }
    for (Gtk::Widget* widget : collect(content, [](Gtk::Widget& w) {
           return dynamic_cast<Gtk::Label*>(&w) || dynamic_cast<Gtk::Button*>(&w);
         })) {
      const Gdk::Rectangle seen = visibleArea(*widget);
      // Widgets with no visible width, such as rows scrolled out of view, are not checked.
      EXPECT_FALSE(seen.get_width() > 0 && card.intersects(seen)) << widget->get_name() << " is under the message";
    }
    EXPECT_TRUE(inSight(done)) << "the last button cannot be reached";

    messageBar().hideMessage();
    paintFrame();
    const Gdk::Rectangle back = visibleArea(frame);
    if (c.kind == Kind::dialog) {
      // A dialog must return to the same top, and a sheet must sit on the window's bottom again.
      EXPECT_EQ(back.get_y(), alone.get_y()) << "the dialog did not take its place back";
    } else {
      EXPECT_EQ(back.get_y() + back.get_height(), kHeight) << "the sheet did not go back down";
    }
    result.finish(true);
    ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  }
}

TEST_F(ModalHostsTest, OpenLayersEndWithNoResultWhenTheHostsGo) {
  // A separate ModalLayers over the fixture's overlay, with its own SheetHost, so it can be
  // destroyed in the middle of a presentation.
  auto layers = std::make_unique<ModalLayers>(overlay());
  SheetHost host(*layers);
  ModalResult<std::string> result;
  EntrySheet sheet(result);
  auto shown = startTask(host.present(sheet.box, result));
  pump();
  // Destroying the layers while the sheet shows must end the task with no value and take the
  // content out of its parent.
  layers.reset();
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  EXPECT_FALSE(shown.value().has_value());
  EXPECT_EQ(sheet.box.get_parent(), nullptr);
}

}  // namespace
}  // namespace kelvara::testing
