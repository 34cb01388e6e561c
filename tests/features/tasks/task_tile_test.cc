#include "app/features/tasks/task_tile.h"

#include <gtest/gtest.h>
#include <gtkmm/bin.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/popover.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "app/core/app_theme.h"
#include "app/core/theme_css.h"
#include "app/data/local/task_row.h"
#include "app/data/repositories/locale_providers.h"
#include "app/features/tasks/task_list_screen.h"
#include "engine/view.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/real_input/real_input_window.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

// Tiles on the todo tab over a real todo file; the fixture's clock reads Friday 14 March 2025,
// 10:00.
class TaskTileTest : public ScreenTest {
 protected:
  void SetUp() override { useLanguage("en"); }
  void TearDown() override {
    input.reset();
    unmount();
    screen.reset();
    if (_dark) Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), _dark);
    ScreenTest::TearDown();
  }
  void show() {
    screen = std::make_unique<TaskListScreen>(context());
    mount(*screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state() == "data"; }));
  }
  TaskRow plant(const std::string& text, NewTaskOptions options = {}) {
    TaskRow row = await(tasks().create(text, std::move(options)));
    settle();
    return row;
  }
  // Waits until the tile of `id` is on screen and a frame has been painted with it.
  TaskTile& shown(const std::string& id) {
    EXPECT_TRUE(waitUntil([&] {
      settle();
      return screen->tile(id) && screen->tile(id)->get_mapped();
    }));
    paintFrame();
    return *screen->tile(id);
  }
  void paintFrame() {
    bool painted = false;
    view().afterNextFrame([&] { painted = true; });
    ASSERT_TRUE(waitUntil([&] { return painted; }));
    pump();
  }
  // The dark theme over the light one (off again at the end of the test).
  void useDarkTheme() {
    _dark = Gtk::CssProvider::create();
    _dark->load_from_data(buildThemeCss(buildAppTheme(Brightness::dark)));
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), _dark,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
  }
  // `widget`'s top left corner in the window.
  std::pair<int, int> origin(Gtk::Widget& widget) {
    int x = 0, y = 0;
    EXPECT_TRUE(widget.translate_coordinates(window(), 0, 0, x, y));
    return {x, y};
  }
  static bool near(Color a, Color b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
  }

  std::unique_ptr<TaskListScreen> screen;
  std::unique_ptr<RealInput> input;

 private:
  Glib::RefPtr<Gtk::CssProvider> _dark;
};

// How much of a one-line label shows before its ellipsis.
std::string shownPart(Gtk::Label& label) {
  PangoLayoutLine* line = pango_layout_get_line_readonly(label.get_layout()->gobj(), 0);
  int index = 0, trailing = 0;
  pango_layout_line_x_to_index(line, (label.get_allocated_width() - 1) * PANGO_SCALE, &index, &trailing);
  return label.get_text().substr(0, static_cast<size_t>(index));
}

// At 360 px, with the overdue badge and a pomodoro count beside it, a title shows its tags in
// front and is cut at its end: no tag is dropped or counted away, in either language.
TEST_F(TaskTileTest, TheTagsStayInFrontOfTheTitleAtTheNarrowWidth) {
  NewTaskOptions overdue;
  overdue.deadline = DateTime::local(2025, 3, 13);
  overdue.deadlineIsDateOnly = true;
  overdue.estimatedPomodoros = 4;
  struct Case {
    const char* locale;
    std::string typed;
    std::string text;  // the title line: the tags, then the title
    std::string tags;  // what shows before the ellipsis at least
    bool cut;
  };
  const std::vector<Case> cases{
      {"zh", "#学习 读书 第三章", "#学习 读书 第三章", "#学习 ", true},
      {"en", "#学习 读书 第三章", "#学习 读书 第三章", "#学习 ", true},
      {"zh", "#学习 读书", "#学习 读书", "#学习 读书", false},
      {"en", "#work #home Prepare slides for the review", "#work #home Prepare slides for the review",
       "#work #home ", true},
      {"zh", "#中文标签 买菜做饭洗衣服然后打扫整个房间", "#中文标签 买菜做饭洗衣服然后打扫整个房间", "#中文标签 ", true},
  };
  std::vector<TaskRow> rows;
  for (const Case& c : cases) rows.push_back(plant(c.typed, overdue));
  show();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.typed + " in " + c.locale);
    useLanguage(c.locale);
    TaskTile& tile = shown(rows[i].id);
    Gtk::Label& title = tile.title();
    EXPECT_EQ(title.get_text(), c.text);
    EXPECT_EQ(title.get_ellipsize(), Pango::ELLIPSIZE_END);
    EXPECT_EQ(title.get_layout()->is_ellipsized(), c.cut);
    const std::string part = shownPart(title);
    EXPECT_EQ(part.rfind(c.tags, 0), 0u) << "shown: " << part;
    EXPECT_TRUE(tile.overdueBadge().get_mapped());
    EXPECT_TRUE(tile.pomodoroText().get_mapped());
    EXPECT_EQ(window().get_allocated_width(), kWidth);
    // The tags are painted in the primary colour at the start of the line.
    auto image = screenshot("task_tile_tags_" + std::string(c.locale) + "_" + std::to_string(i));
    EXPECT_TRUE(areaHasColor(image, title, primaryColor()));
  }
}

// Pinned: a filled pin in the primary colour; not pinned: an outline in the hint colour, its
// middle the tile's own background. In the light and the dark theme.
TEST_F(TaskTileTest, ThePinShowsItsState) {
  const TaskRow pinned = plant("Pay rent");
  await(tasks().togglePin(pinned.id, true));
  const TaskRow loose = plant("Call mum");
  show();
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const AppTheme theme = buildAppTheme(brightness);
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    if (brightness == Brightness::dark) useDarkTheme();
    shown(pinned.id);
    paintFrame();
    auto image = screenshot(std::string("task_tile_pins_") + (brightness == Brightness::light ? "light" : "dark"));
    struct Case {
      const TaskRow* todo;
      bool pinned;
    };
    for (const Case& c : {Case{&pinned, true}, Case{&loose, false}}) {
      SCOPED_TRACE(c.todo->title);
      TaskTile& tile = *screen->tile(c.todo->id);
      PinGlyph& glyph = tile.pinGlyph();
      EXPECT_EQ(glyph.pinned(), c.pinned);
      const auto [x, y] = origin(glyph);
      // The middle of the pin's body, and the page beside the pin button.
      const Color middle = pixel(image, x + glyph.get_allocated_width() / 2, y + glyph.get_allocated_height() / 2);
      const Color hint = theme.hintColor;
      const Color primary = theme.scheme.primary;
      if (c.pinned) {
        EXPECT_TRUE(near(middle, primary)) << middle.toCss();
        EXPECT_FALSE(areaHasColor(image, glyph, hint, 12));
      } else {
        EXPECT_FALSE(near(middle, hint, 40)) << middle.toCss();
        EXPECT_FALSE(near(middle, primary, 40)) << middle.toCss();
        EXPECT_TRUE(areaHasColor(image, glyph, hint, 16));
        EXPECT_FALSE(areaHasColor(image, glyph, primary, 40));
      }
    }
  }
}

// The bounding box of the pixels that differ from the corner of `widget`'s area.
struct Box {
  int width;
  int height;
};
Box inkOf(const Glib::RefPtr<Gdk::Pixbuf>& image, int x0, int y0, int w, int h) {
  const Color ground = ScreenTest::pixel(image, x0, y0);
  int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      const Color p = ScreenTest::pixel(image, x, y);
      if (std::abs(p.red() - ground.red()) + std::abs(p.green() - ground.green()) + std::abs(p.blue() - ground.blue()) <
          60)
        continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {0, 0};
  return {right - left + 1, bottom - top + 1};
}

// Both arrows of a todo with sub-todos follow whether the sub-todos are shown: a click on the
// count by the real pointer turns the small arrow before it from ▸ to ▾ and back, as the separate
// arrow turns from down to up.
TEST_F(TaskTileTest, TheCountsArrowTurnsWithTheSubTodos) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  ASSERT_TRUE(placeForRealInput(*this));
  input = std::make_unique<RealInput>([this] { pump(); });
  const TaskRow parent = plant("Move house");
  NewTaskOptions under;
  under.parentId = parent.id;
  plant("Boxes", under);
  show();
  struct Step {
    bool shown;
    const char* countIcon;
    const char* expandIcon;
    bool pointsDown;  // the count's arrow is wider than high
  };
  const Step steps[] = {{false, "pan-end-symbolic", "pan-down-symbolic", false},
                        {true, "pan-down-symbolic", "pan-up-symbolic", true},
                        {false, "pan-end-symbolic", "pan-down-symbolic", false}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(i);
    if (i > 0) input->click(screen->tile(parent.id)->countButton());
    ASSERT_TRUE(waitUntil([&] { return screen->viewState().childrenShown(false, parent.id) == step.shown; }));
    TaskTile& tile = shown(parent.id);
    auto* arrow = dynamic_cast<Gtk::Image*>(tile.countButton().get_image());
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->get_icon_name(), step.countIcon);
    auto* expand = dynamic_cast<Gtk::Image*>(tile.expandButton().get_image());
    ASSERT_NE(expand, nullptr);
    EXPECT_EQ(expand->get_icon_name(), step.expandIcon);
    auto image = screenshot("task_tile_count_arrow_" + std::to_string(i));
    const auto [x, y] = origin(*arrow);
    const Box ink = inkOf(image, x, y, arrow->get_allocated_width(), arrow->get_allocated_height());
    ASSERT_GT(ink.width * ink.height, 0);
    EXPECT_EQ(ink.width > ink.height, step.pointsDown) << ink.width << " × " << ink.height;
  }
}

// On a wide window the deadline, the reminder and the count sit one after the other at the start
// of the second line, not spread over the row.
TEST_F(TaskTileTest, TheSecondLineIsPackedAtTheStartOfAWideRow) {
  NewTaskOptions options;
  options.deadline = DateTime::local(2025, 3, 20, 9, 0);
  options.reminderAt = DateTime::local(2025, 3, 20, 8, 30);
  const TaskRow todo = plant("Trip", options);
  NewTaskOptions under;
  under.parentId = todo.id;
  plant("Passport", under);
  show();
  window().resize(1200, kHeight);
  ASSERT_TRUE(waitUntil([&] { return window().get_allocated_width() == 1200; }));
  TaskTile& tile = shown(todo.id);
  ASSERT_TRUE(tile.dueText().get_mapped() && tile.reminderText().get_mapped() && tile.countButton().get_mapped());
  auto image = screenshot("task_tile_wide_second_line");
  const auto [dueX, dueY] = origin(tile.dueText());
  const auto [reminderX, reminderY] = origin(tile.reminderText());
  const auto [countX, countY] = origin(tile.countButton());
  EXPECT_EQ(dueY / 8, reminderY / 8) << "one line";
  // A bell icon and the spacing between the due text and the reminder's text; then the count.
  EXPECT_LT(reminderX - (dueX + tile.dueText().get_allocated_width()), 48);
  EXPECT_LT(countX - (reminderX + tile.reminderText().get_allocated_width()), 24);
  // The rest of the line, right of the count, is the tile's background.
  const int end = countX + tile.countButton().get_allocated_width();
  const Color ground = pixel(image, tile.get_allocated_width() - 40, countY + tile.countButton().get_allocated_height() / 2);
  for (int x = end + 8; x < end + 200; x += 16) {
    EXPECT_TRUE(near(pixel(image, x, countY + tile.countButton().get_allocated_height() / 2), ground, 8)) << x;
  }
}


// Everything a tile shows and tells: each widget in order with its name, whether it shows, its
// style classes, texts and text attributes, icon, size request and margin, accessible name and
// description and tooltip; then its menu's entries.
std::string describe(Gtk::Widget& widget, int depth = 0) {
  std::string line(static_cast<size_t>(depth) * 2, ' ');
  line += G_OBJECT_TYPE_NAME(widget.gobj());
  line += " #" + widget.get_name() + (widget.get_visible() ? "" : " hidden");
  for (const Glib::ustring& style : widget.get_style_context()->list_classes()) line += " ." + style;
  int w = 0, h = 0;
  widget.get_size_request(w, h);
  line += " size " + std::to_string(w) + "x" + std::to_string(h) + " start " + std::to_string(widget.get_margin_start());
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
    line += " text '" + label->get_text() + "'";
    if (PangoAttrList* attributes = gtk_label_get_attributes(label->gobj())) {
      gchar* text = pango_attr_list_to_string(attributes);
      line += " attributes " + std::string(text);
      g_free(text);
    }
  }
  if (auto* image = dynamic_cast<Gtk::Image*>(&widget)) line += " icon " + image->property_icon_name().get_value();
  if (auto* pin = dynamic_cast<PinGlyph*>(&widget)) line += pin->pinned() ? " pinned" : " loose";
  if (widget.get_has_tooltip()) line += " tip '" + widget.get_tooltip_text() + "'";
  if (AtkObject* accessible = gtk_widget_get_accessible(widget.gobj())) {
    const char* name = atk_object_get_name(accessible);
    const char* description = atk_object_get_description(accessible);
    line += std::string(" named '") + (name ? name : "") + "' '" + (description ? description : "") + "'";
  }
  line += "\n";
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) line += describe(*child, depth + 1);
  }
  return line;
}

std::string describeTile(TaskTile& tile, const std::vector<TaskMenuEntry>& entries) {
  std::string text = describe(tile);
  for (const TaskMenuEntry& entry : entries) {
    Gtk::Button* button = tile.menuEntry(entry.value);
    text += "menu " + entry.value + ": " + (button ? button->get_label().raw() : std::string("none")) + "\n";
  }
  if (tile.menu()) text += describe(*tile.menu());
  return text;
}

// A tile that goes on to show another todo (as the list does with a row that scrolls far away
// while another comes near) is, widget for widget, the tile made for that todo: from each kind
// of todo to each other kind, with its menu opened before or not.
TEST_F(TaskTileTest, ATileGoneOnToAnotherTodoIsTheTileMadeForIt) {
  const auto strings = container().read(stringsProvider);
  const DateTime now = DateTime::localFromInstant(time.now());
  auto todo = [](const std::string& id, const std::string& title) {
    TaskRow row;
    row.id = id;
    row.title = title;
    return row;
  };
  TaskRow child = todo("child", "Passport");
  child.parentId = "trip";
  TaskRow done = todo("child-done", "Visa");
  done.parentId = "trip";
  done.isCompleted = true;
  struct Kind {
    TaskRow todo;
    std::vector<TaskRow> children;
    bool overdue = false;
    bool childrenShown = false;
  };
  std::vector<Kind> kinds;
  kinds.push_back({todo("plain", "Water the plants")});
  {
    Kind late{todo("late", "Pay rent")};
    late.todo.tags = "home,money";
    late.todo.dueDate = "2025-03-12";
    late.todo.estimatedPomodoros = 3;
    late.todo.completedPomodoros = 1;
    late.overdue = true;
    kinds.push_back(late);
  }
  {
    Kind timed{todo("timed", "Call the bank")};
    timed.todo.dueDate = "2025-03-14";
    timed.todo.dueTime = 17 * 60;
    timed.todo.reminderAt = time.now() + std::chrono::hours(2);
    timed.todo.isPinned = true;
    kinds.push_back(timed);
  }
  kinds.push_back({todo("trip", "Trip"), {child, done}, false, false});
  kinds.push_back({todo("trip-open", "Trip, open"), {child}, false, true});
  {
    Kind repeating{todo("weekly", "Weekly review")};
    repeating.todo.seriesId = "series-1";
    repeating.todo.dueDate = "2025-03-20";
    kinds.push_back(repeating);
  }
  {
    Kind finished{todo("finished", "Old errand")};
    finished.todo.isCompleted = true;
    finished.todo.seriesId = "series-2";
    finished.todo.tags = "errand";
    kinds.push_back(finished);
  }
  {
    // The same title text, its tag written in the title or given as a tag.
    Kind tagged{todo("tagged", "Water")};
    tagged.todo.tags = "home";
    kinds.push_back(tagged);
    kinds.push_back({todo("hash-in-title", "#home Water")});
  }
  auto inputs = [](const Kind& kind) {
    return TaskTile::Inputs{kind.todo, kind.children, false, kind.overdue, kind.childrenShown, true};
  };
  for (const Kind& from : kinds) {
    for (const Kind& to : kinds) {
      for (const bool menuOpened : {false, true}) {
        SCOPED_TRACE(from.todo.id + " to " + to.todo.id + (menuOpened ? ", its menu made" : ""));
        TaskTile made(*strings, ClockStyle{}, inputs(to), {}, now);
        TaskTile reused(*strings, ClockStyle{}, inputs(from), {}, now);
        if (menuOpened) reused.menuEntry("pin");
        reused.retarget(*strings, ClockStyle{}, inputs(to), {}, now);
        const std::vector<TaskMenuEntry> entries = taskMenuEntries(*strings, to.todo, false);
        EXPECT_EQ(describeTile(reused, entries), describeTile(made, entries));
        EXPECT_EQ(reused.todo().id, to.todo.id);
      }
    }
  }
}

}  // namespace
}  // namespace kelvara::testing
