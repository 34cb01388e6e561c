#include "app/core/tag_field/tag_autocomplete_field.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <atk/atk.h>

#include "app/data/repositories/task_list_providers.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

class TagFieldTest : public ScreenTest {
 protected:
  void SetUp() override {
    // work on three todos, workout on two, home on one: the known tags in that order.
    for (const char* title : {"#work a", "#work b", "#work #workout c", "#workout d", "#home e"})
      await(tasks().create(title));
    ASSERT_TRUE(waitUntil([this] { return container().read(knownTagsProvider).size() == 3; }));
    ASSERT_EQ(container().read(knownTagsProvider), (std::vector<std::string>{"work", "workout", "home"}));
  }

  TagAutocompleteField& makeField(TagFieldOptions options = {}) {
    // The default handler only counts, letting tests tell a submit from a completion.
    if (!options.onSubmit) options.onSubmit = [this] { ++submits; };
    field = std::make_unique<TagAutocompleteField>(container(), std::move(options));
    field->set_name("field");
    page.pack_start(*field, Gtk::PACK_SHRINK);
    // The button gives the focus somewhere to go in the focus-loss tests.
    page.pack_start(other, Gtk::PACK_SHRINK);
    mount(page);
    return *field;
  }

  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button other{"Elsewhere"};
  std::unique_ptr<TagAutocompleteField> field;
  int submits = 0;
};

// A suggestion makes a list just as high as its row, with room around the tag (a list that may
// scroll asks for a scrollbar's least height, higher than one row).
TEST_F(TagFieldTest, TheListIsAsHighAsItsRowsWithRoomAroundEachTag) {
  auto& f = makeField();
  focus(f);
  typeText("#h");
  // The popover is mapped only after the main loop runs.
  ASSERT_TRUE(waitUntil([&] { return f.suggestionPopover() && f.suggestionPopover()->get_mapped(); }));
  // Rows are named by their index in the list.
  auto rows = collect(*f.suggestionPopover(), [](Gtk::Widget& w) { return w.get_name() == "tag-suggestion-0"; });
  ASSERT_EQ(rows.size(), 1u);
  Gtk::Widget& row = *rows[0];
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(row.get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
  ASSERT_NE(scroller, nullptr);
  // One row now (the "#" before showed three): the list is as high as that row.
  ASSERT_TRUE(waitUntil([&] {
    pump();
    return row.get_allocated_height() > 1 && scroller->get_allocated_height() == row.get_allocated_height();
  })) << "list " << scroller->get_allocated_height() << " px high for a row " << row.get_allocated_height() << " px";
  auto* label = static_cast<Gtk::Bin&>(row).get_child();
  int x = -1, y = -1;
  ASSERT_TRUE(label->translate_coordinates(row, 0, 0, x, y));
  // The label sits at least 12 pixels in from the left and 8 from the top, and the row is at least
  // 16 pixels taller than the label.
  EXPECT_GE(x, 12);
  EXPECT_GE(y, 8);
  EXPECT_GE(row.get_allocated_height(), label->get_allocated_height() + 16);
}

// An accessibility client may read the list's accessible object after the list went away
// (made and dropped between two keys): it hears the list is gone, and nothing logs a critical
// (which ends this test).
TEST_F(TagFieldTest, TheListsAccessibleObjectOutlivesTheList) {
  auto& f = makeField();
  focus(f);
  typeText("#wo");
  ASSERT_NE(f.suggestionPopover(), nullptr);
  AtkObject* accessible = f.suggestionPopover()->get_accessible()->gobj();
  // The extra reference keeps the accessible object alive after the popover is gone.
  g_object_ref(accessible);
  EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_PANEL);
  EXPECT_FALSE(accessibleHasState(accessible, ATK_STATE_DEFUNCT));
  EXPECT_FALSE(accessibleHasState(accessible, ATK_STATE_MODAL));

  // A blank ends the hashtag, so the popover is dropped; the held object must then report itself
  // defunct.
  typeText(" ");
  ASSERT_EQ(f.suggestionPopover(), nullptr);
  EXPECT_TRUE(accessibleHasState(accessible, ATK_STATE_DEFUNCT));
  g_object_unref(accessible);
}

// The toolkit's own popovers too: an emoji chooser opened from the field and destroyed with it.
TEST_F(TagFieldTest, TheEmojiChoosersAccessibleObjectOutlivesTheField) {
  auto& f = makeField();
  focus(f);
  // The entry's insert-emoji signal opens the toolkit's emoji chooser, which the toolkit keeps
  // under this object data key.
  g_signal_emit_by_name(f.gobj(), "insert-emoji");
  pump();
  auto* chooser = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(f.gobj()), "gtk-emoji-chooser"));
  ASSERT_NE(chooser, nullptr);
  AtkObject* accessible = gtk_widget_get_accessible(chooser);
  g_object_ref(accessible);
  // Destroying the field destroys its chooser; the held accessible object must then report
  // defunct.
  field.reset();
  pump();
  EXPECT_TRUE(accessibleHasState(accessible, ATK_STATE_DEFUNCT));
  g_object_unref(accessible);
}

TEST_F(TagFieldTest, TypedHashtagShowsMatchingKnownTagsAndDownReturnCompletes) {
  auto& f = makeField();
  focus(f);
  typeText("#wo");
  EXPECT_EQ(f.text(), "#wo");
  ASSERT_TRUE(f.suggestionsShowing());
  // "#wo" matches the prefix of work and workout but not home, and the first match starts
  // highlighted.
  EXPECT_EQ(f.suggestions(), (std::vector<std::string>{"work", "workout"}));
  ASSERT_NE(f.suggestionPopover(), nullptr);
  EXPECT_TRUE(f.suggestionPopover()->get_visible());
  EXPECT_EQ(f.highlightedIndex(), 0u);

  pressKey(GDK_KEY_Down);
  EXPECT_EQ(f.highlightedIndex(), 1u);
  pressKey(GDK_KEY_Return);
  // Applying replaces the partial tag with the whole tag and a trailing blank, and puts the caret
  // after it: "#workout " is 9 characters; Return does not submit here.
  EXPECT_EQ(f.text(), "#workout ");
  EXPECT_EQ(f.get_position(), 9);
  EXPECT_EQ(submits, 0);
  EXPECT_FALSE(f.suggestionsShowing());
  EXPECT_TRUE(f.has_focus());
}

TEST_F(TagFieldTest, TabAppliesWithoutMovingTheFocusAndUpWraps) {
  auto& f = makeField();
  focus(f);
  typeText("go #");
  // A bare "#" after a blank offers every known tag; Up from index 0 wraps to the last, index 2.
  ASSERT_EQ(f.suggestions(), (std::vector<std::string>{"work", "workout", "home"}));
  pressKey(GDK_KEY_Up);
  EXPECT_EQ(f.highlightedIndex(), 2u);
  pressKey(GDK_KEY_Tab);
  EXPECT_EQ(f.text(), "go #home ");
  EXPECT_TRUE(f.has_focus());
  EXPECT_EQ(submits, 0);
}

TEST_F(TagFieldTest, ReturnWithTheListHiddenSubmitsOnce) {
  auto& f = makeField();
  focus(f);
  // "#zz" matches no known tag, so the list stays hidden and Return submits, leaving the text as
  // typed.
  typeText("#zz call");
  EXPECT_FALSE(f.suggestionsShowing());
  pressKey(GDK_KEY_Return);
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(f.text(), "#zz call");
}

TEST_F(TagFieldTest, EscapeAndFocusLossHideTheList) {
  auto& f = makeField();
  focus(f);
  typeText("#wo");
  ASSERT_TRUE(f.suggestionsShowing());
  // Escape hides the list and clears the suggestions but keeps the text; typing "r" gives "#wor",
  // which still matches both tags.
  pressKey(GDK_KEY_Escape);
  EXPECT_FALSE(f.suggestionsShowing());
  EXPECT_TRUE(f.suggestions().empty());
  EXPECT_EQ(f.text(), "#wo");

  typeText("r");
  ASSERT_EQ(f.suggestions(), (std::vector<std::string>{"work", "workout"}));
  focus(other);
  EXPECT_FALSE(f.suggestionsShowing());
  // Losing the focus drops the popover altogether, not just hides it.
  EXPECT_EQ(f.suggestionPopover(), nullptr);
  EXPECT_TRUE(f.suggestions().empty());
}

TEST_F(TagFieldTest, ClickingARowAppliesIt) {
  auto& f = makeField();
  focus(f);
  typeText("#wo");
  ASSERT_TRUE(waitUntil([&] { return f.suggestionPopover() && f.suggestionPopover()->get_mapped(); }));
  auto rows = collect(*f.suggestionPopover(), [](Gtk::Widget& w) { return w.get_name() == "tag-suggestion-1"; });
  ASSERT_EQ(rows.size(), 1u);
  // Hovering a row highlights it; clicking applies it without submitting.
  hover(*rows[0]);
  EXPECT_EQ(f.highlightedIndex(), 1u);
  click(*rows[0]);
  EXPECT_EQ(f.text(), "#workout ");
  EXPECT_EQ(submits, 0);
}

TEST_F(TagFieldTest, ListOpensAboveAFieldAtTheBottomOfTheWindow) {
  auto& f = makeField();
  Gtk::Box spacer;
  // The expanding spacer above pushes the field to the bottom of the window; check_resize applies
  // the layout before typing so the popover sees the field's final place.
  page.pack_start(spacer, Gtk::PACK_EXPAND_WIDGET);
  page.reorder_child(spacer, 0);
  page.reorder_child(f, -1);
  page.show_all();
  pump();
  window().check_resize();
  focus(f);
  typeText("#wo");
  ASSERT_NE(f.suggestionPopover(), nullptr);
  // No room below, so the list opens above.
  EXPECT_EQ(f.suggestionPopover()->get_position(), Gtk::POS_TOP);
  pressKey(GDK_KEY_Escape);

  // With the spacer gone the field moves to the top; after the earlier Escape, typing "r" opens
  // the list again, now below.
  page.remove(spacer);
  page.reorder_child(f, 0);
  pump();
  window().check_resize();
  typeText("r");
  ASSERT_NE(f.suggestionPopover(), nullptr);
  EXPECT_EQ(f.suggestionPopover()->get_position(), Gtk::POS_BOTTOM);
}

// A field taken off the window with its list open, then destroyed, takes the list with it.
TEST_F(TagFieldTest, AFieldLeavingTheWindowWithItsListOpenGoesCleanly) {
  auto& f = makeField();
  focus(f);
  typeText("#wo");
  ASSERT_TRUE(f.suggestionsShowing());
  // The field leaves the window with its list open and is then destroyed; no object warnings may
  // be logged.
  unmount();
  pump();
  field.reset();
  pump();
  EXPECT_EQ(objectWarnings(), 0);
}

TEST_F(TagFieldTest, KeysGoToTheInputMethodWhileItComposes) {
  auto& f = makeField();
  focus(f);
  typeText("#wo");
  ASSERT_TRUE(f.suggestionsShowing());
  // The simple input method composes a code point after Ctrl+Shift+U.
  pressKey(GDK_KEY_U, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  pressKey(GDK_KEY_Down);
  EXPECT_EQ(f.highlightedIndex(), 0u);
  pressKey(GDK_KEY_Escape);  // ends the composition, not the list
  EXPECT_TRUE(f.suggestionsShowing());
  pressKey(GDK_KEY_Down);
  EXPECT_EQ(f.highlightedIndex(), 1u);
}

TEST_F(TagFieldTest, StartsWithTheCaretWhereAskedAndNeverSelectsAll) {
  TagFieldOptions options;
  options.initialText = "Call mum #home";
  options.caretAtStart = true;
  auto& f = makeField(options);
  focus(f);
  int start = 0, end = 0;
  // Focusing the field must not select its text, and the caret stays at the start as asked.
  EXPECT_FALSE(f.get_selection_bounds(start, end));
  EXPECT_EQ(f.get_position(), 0);
  f.clear();
  EXPECT_EQ(f.text(), "");
}

TEST_F(TagFieldTest, HashtagsArePaintedInThePrimaryColour) {
  auto& f = makeField();
  f.set_text("#work");
  Gtk::Entry plain;
  plain.set_text("plain words");
  page.pack_start(plain, Gtk::PACK_SHRINK);
  page.show_all();
  focus(other);
  // The field's area must show the primary colour within a tolerance of 40, and a plain entry's
  // area must not.
  auto image = screenshot("tag_field_highlight");
  EXPECT_TRUE(areaHasColor(image, f, primaryColor(), 40));
  EXPECT_FALSE(areaHasColor(image, plain, primaryColor(), 40));
}

TEST_F(TagFieldTest, EscapeInAFieldOnASheetClosesTheListBeforeTheSheet) {
  TagFieldOptions options;
  options.onSubmit = [this] { ++submits; };
  Gtk::Box sheet(Gtk::ORIENTATION_VERTICAL);
  // Built on the stack inside a sheet rather than through makeField, so it is not on the page.
  TagAutocompleteField f(container(), options);
  sheet.pack_start(f, Gtk::PACK_SHRINK);
  sheet.show_all();
  ModalResult<int> result;
  // The task completes when the sheet closes, giving the sheet's result.
  auto shown = startTask(sheets().present(sheet, result));
  pump();
  focus(f);
  typeText("#wo");
  ASSERT_TRUE(f.suggestionsShowing());
  pressKey(GDK_KEY_Escape);
  EXPECT_FALSE(f.suggestionsShowing());
  // The first Escape only closes the list and the sheet stays as the one layer; the second
  // dismisses the sheet with no result.
  EXPECT_EQ(layers().size(), 1u);
  pressKey(GDK_KEY_Escape);
  ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
  EXPECT_FALSE(shown.value().has_value());
  EXPECT_EQ(layers().size(), 0u);
}

}  // namespace
}  // namespace kelvara::testing
