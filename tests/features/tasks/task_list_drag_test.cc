// The todo tab under the real pointer and keyboard of the test display, driven through XTest:
// the drag handle's hover state, a reorder by dragging a row by its handle onto another row,
// and a row completed, opened and pinned from the keyboard.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popover.h>

#include "app/core/app_theme.h"
#include "app/core/theme_css.h"
#include "app/features/tasks/task_edit_sheet.h"
#include "app/features/tasks/task_list_screen.h"
#include "app/features/tasks/task_tile.h"
#include "engine/view.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

// Away from the corner where the other screen tests put their windows.
constexpr int kWindowX = 1500;
constexpr int kWindowY = 200;

class TaskListDragTest : public ScreenTest {
 protected:
  void SetUp() override {
    useLanguage("en");
    if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
    input = std::make_unique<RealInput>([this] { pump(); });
    window().move(kWindowX, kWindowY);
    ASSERT_TRUE(waitUntil([&] {
      int x = 0, y = 0;
      window().get_window()->get_origin(x, y);
      return x == kWindowX && y == kWindowY;
    }));
    window().get_window()->raise();
  }
  void TearDown() override {
    input.reset();  // never leave the button held
    unmount();
    screen.reset();
    ScreenTest::TearDown();
  }

  void moveTo(int x, int y) { input->moveTo(x, y); }
  void glide(int fromX, int fromY, int toX, int toY) { input->glide(fromX, fromY, toX, toY); }
  void button(bool pressed) { input->button(pressed); }
  static std::pair<int, int> centreOf(Gtk::Widget& widget) { return RealInput::pointIn(widget); }
  static double cssOpacity(Gtk::Widget& widget) {
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(widget.gobj()));
    double opacity = -1;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "opacity", &opacity, nullptr);
    return opacity;
  }
  void show() {
    screen = std::make_unique<TaskListScreen>(context());
    mount(*screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state() == "data"; }));
  }
  TaskRow plant(std::string title) {
    TaskRow row = await(tasks().create(std::move(title), {}));
    settle();
    return row;
  }
  void paintFrame() {
    bool painted = false;
    view().afterNextFrame([&] { painted = true; });
    ASSERT_TRUE(waitUntil([&] { return painted; }));
    pump();
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (auto* tile : screen->tiles()) out.push_back(tile->todo().title);
    return out;
  }

  // "A", "B" and "C" on the shown tab, listed newest first, the first and last rows mapped.
  void showThree(TaskRow& a, TaskRow& b, TaskRow& c) {
    a = plant("A");
    b = plant("B");
    c = plant("C");
    show();
    ASSERT_EQ(titles(), (std::vector<std::string>{"C", "B", "A"}));
    ASSERT_TRUE(waitUntil([&] { return screen->tile(a.id)->get_mapped() && screen->tile(c.id)->get_mapped(); }));
  }
  // Drags `dragged` by its handle into the lower half of the row of `targetId` and drops it
  // there; `whileHeld` runs once the drag has begun.
  void dragIntoLowerHalf(TaskTile& dragged, const std::string& targetId,
                         const std::function<void()>& whileHeld = [] {}) {
    bool began = false, ended = false;
    int overY = -1;
    auto* list = dynamic_cast<Gtk::ListBox*>(findByName("current-list"));
    ASSERT_NE(list, nullptr);
    // The watches go with this call, whichever way it ends.
    struct Watches {
      std::vector<sigc::connection> all;
      ~Watches() {
        for (sigc::connection& watch : all) watch.disconnect();
      }
    } watches;
    watches.all.push_back(
        dragged.handle().signal_drag_begin().connect([&](const Glib::RefPtr<Gdk::DragContext>&) { began = true; }));
    watches.all.push_back(
        dragged.handle().signal_drag_end().connect([&](const Glib::RefPtr<Gdk::DragContext>&) { ended = true; }));
    watches.all.push_back(list->signal_drag_motion().connect(
        [&](const Glib::RefPtr<Gdk::DragContext>&, int, int y, guint) {
          overY = y;
          return false;
        },
        false));

    const auto [sx, sy] = centreOf(dragged.handle());
    glide(sx + 40, sy, sx, sy);
    button(true);
    glide(sx, sy, sx, sy + 24);
    ASSERT_TRUE(waitUntil([&] { return began; })) << "no drag started from the handle";
    whileHeld();

    TaskTile& target = *screen->tile(targetId);
    int targetTop = 0, unused = 0;
    target.translate_coordinates(*list, 0, 0, unused, targetTop);
    const int lowerHalf = targetTop + target.get_allocated_height() * 3 / 4;
    const auto [tx, ty] = centreOf(target);
    const int targetY = ty + target.get_allocated_height() / 4;
    glide(sx, sy + 24, tx, targetY);
    ASSERT_TRUE(waitUntil([&] {
      moveTo(tx, targetY + (overY < 0 ? 1 : 0));  // a nudge while nothing arrived yet
      return overY >= lowerHalf - 2;
    })) << "the list never saw the pointer over the row (at " << overY << ")";
    button(false);
    ASSERT_TRUE(waitUntil([&] { return ended; }));
  }

  std::unique_ptr<TaskListScreen> screen;
  std::unique_ptr<RealInput> input;
};

TEST_F(TaskListDragTest, TheHandleShowsWhileThePointerIsOverTheTile) {
  const TaskRow a = plant("A");
  show();
  ASSERT_TRUE(waitUntil([&] { return screen->tile(a.id) && screen->tile(a.id)->get_mapped(); }));
  TaskTile& tile = *screen->tile(a.id);
  EXPECT_FALSE(tile.handleShown());
  EXPECT_DOUBLE_EQ(cssOpacity(tile.handle()), 0);

  const auto [x, y] = centreOf(tile.textColumn());
  glide(x, y - 200, x, y);
  ASSERT_TRUE(waitUntil([&] { return tile.handleShown(); }));
  EXPECT_NEAR(cssOpacity(tile.handle()), 0.6, 0.001);  // animations are off here: the end of the fade

  // Onto the handle itself, a window inside the tile: still shown.
  const auto [hx, hy] = centreOf(tile.handle());
  glide(x, y, hx, hy);
  EXPECT_TRUE(tile.handleShown());

  glide(hx, hy, hx, hy - 300);  // out of the window
  ASSERT_TRUE(waitUntil([&] { return !tile.handleShown(); }));
  EXPECT_DOUBLE_EQ(cssOpacity(tile.handle()), 0);
}

// The store reorders the rows above a tile under a still pointer: the list's rows are placed
// anew, and the tile's grip still shows.
TEST_F(TaskListDragTest, TheHandleStaysWhenTheRowsAroundThePointerArePlacedAnew) {
  TaskRow a, b, c;
  showThree(a, b, c);
  TaskTile& tile = *screen->tile(a.id);
  const auto [x, y] = centreOf(tile.textColumn());
  glide(x, y - 200, x, y);
  ASSERT_TRUE(waitUntil([&] { return tile.handleShown(); }));

  await(tasks().update(b.id, TasksCompanion{.sortOrder = c.sortOrder - 1}));
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return titles() == std::vector<std::string>{"B", "C", "A"};
  }));
  paintFrame();
  ASSERT_EQ(screen->tile(a.id), &tile);
  EXPECT_TRUE(tile.handleShown());
}

TEST_F(TaskListDragTest, DraggingARowByItsHandleStoresTheNewOrder) {
  TaskRow a, b, c;
  showThree(a, b, c);
  if (HasFatalFailure()) return;

  dragIntoLowerHalf(*screen->tile(c.id), a.id);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return titles() == std::vector<std::string>{"B", "A", "C"};
  })) << ::testing::PrintToString(titles());
  const int64_t bOrder = await(tasks().getById(b.id))->sortOrder;
  const int64_t aOrder = await(tasks().getById(a.id))->sortOrder;
  const int64_t cOrder = await(tasks().getById(c.id))->sortOrder;
  EXPECT_LT(bOrder, aOrder);
  EXPECT_LT(aOrder, cOrder);
}

// A todo that arrives while a row is dragged waits for the drop; the drop moves the row the
// pointer holds to the place it shows, not a neighbour shifted by the newcomer.
TEST_F(TaskListDragTest, ADropAfterATodoArrivedMidDragMovesTheDraggedRow) {
  TaskRow a, b, c;
  showThree(a, b, c);
  if (HasFatalFailure()) return;

  dragIntoLowerHalf(*screen->tile(c.id), a.id, [&] {
    await(tasks().create("D", {}));  // listed first, once the drag is over
    settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"C", "B", "A"})) << "the list changed under the pointer";
  });
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return titles().size() == 4u && titles().back() == "C";
  })) << ::testing::PrintToString(titles());
  const std::vector<std::string> after = titles();
  EXPECT_LT(std::find(after.begin(), after.end(), "B"), std::find(after.begin(), after.end(), "A"));
}

// Keys go to the window under the pointer: the pointer rests over the tab, the window active.
TEST_F(TaskListDragTest, AFocusedRowIsCompletedOpenedAndPinnedFromTheKeyboardAndKeepsTheFocus) {
  const TaskRow a = plant("A");
  const TaskRow b = plant("B");
  const TaskRow parent = plant("Parent");
  NewTaskOptions under;
  under.parentId = parent.id;
  const TaskRow child = await(tasks().create("Child", under));
  settle();
  show();
  ASSERT_TRUE(waitUntil([&] { return screen->tile(b.id) && screen->tile(b.id)->get_mapped(); }));
  const auto [wx, wy] = centreOf(*screen);
  moveTo(wx, wy);
  window().get_window()->focus(GDK_CURRENT_TIME);
  ASSERT_TRUE(waitUntil([&] { return window().is_active(); }));
  auto focused = [&] { return window().get_focus(); };
  auto tile = [&](const TaskRow& todo) -> TaskTile& { return *screen->tile(todo.id); };
  auto rowOf = [](Gtk::Widget& widget) -> Gtk::Widget& {
    Gtk::Widget* at = &widget;
    while (at && !dynamic_cast<Gtk::ListBoxRow*>(at)) at = at->get_parent();
    return at ? *at : widget;
  };
  auto key = [&](const char* name) {
    input->key(name);
    pump();
  };
  auto openSheet = [&]() -> TaskEditSheet* {
    return waitUntil([&] { return find<TaskEditSheet>("task-edit") != nullptr; }) ? find<TaskEditSheet>("task-edit")
                                                                                 : nullptr;
  };
  auto closeSheet = [&](TaskEditSheet& sheet) {
    sheet.closeButton().clicked();
    ASSERT_TRUE(waitUntil([&] { return find<TaskEditSheet>("task-edit") == nullptr; }));
  };

  // The circle and the text area say what they do.
  EXPECT_EQ(tile(a).circle().get_accessible()->get_name(), "Mark done");
  EXPECT_EQ(tile(a).textColumn().get_accessible()->get_name(), "A");
  EXPECT_EQ(tile(a).textColumn().get_accessible()->get_description(), "Edit");

  // Enter on a focused row opens it.
  focus(rowOf(tile(b)));
  key("Return");
  TaskEditSheet* sheet = openSheet();
  ASSERT_NE(sheet, nullptr) << "Enter on the row opened nothing";
  EXPECT_EQ(sheet->titleField().get_text(), "B");
  closeSheet(*sheet);

  // Tab reaches the circle, then the text area, where Enter opens the todo.
  focus(rowOf(tile(b)));
  key("Tab");
  EXPECT_EQ(focused(), &tile(b).circle());
  key("Tab");
  EXPECT_EQ(focused(), &tile(b).textColumn());
  key("Return");
  sheet = openSheet();
  ASSERT_NE(sheet, nullptr) << "Enter on the text area opened nothing";
  EXPECT_EQ(sheet->titleField().get_text(), "B");
  closeSheet(*sheet);

  // Space on the pin: the row is made anew (pinned, first) and its pin has the focus again.
  focus(tile(b).textColumn());
  key("Tab");
  ASSERT_EQ(focused(), &tile(b).pinButton());
  key("space");
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return screen->tile(b.id) && tile(b).todo().isPinned;
  }));
  EXPECT_EQ(focused(), &tile(b).pinButton()) << "the rebuilt row lost the focus";

  // A change that arrives from elsewhere while the row has the focus.
  await(tasks().update(b.id, TasksCompanion{.title = std::string("B, renamed")}));
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return screen->tile(b.id) && tile(b).todo().title == "B, renamed";
  }));
  EXPECT_EQ(focused(), &tile(b).pinButton());

  // Unpinned from the menu, opened and chosen from the keyboard.
  focus(tile(b).menuButton());
  key("space");
  ASSERT_TRUE(waitUntil([&] { return tile(b).menu() && tile(b).menu()->get_mapped(); }));
  Gtk::Button* unpin = tile(b).menuEntry("pin");
  ASSERT_NE(unpin, nullptr);
  if (focused() != unpin) focus(*unpin);
  key("Return");
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return screen->tile(b.id) && !tile(b).todo().isPinned;
  }));
  EXPECT_EQ(focused(), &tile(b).menuButton());

  // A sub-todo completed with Space on its circle keeps the focus there.
  tile(parent).countButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return screen->tile(child.id) && screen->tile(child.id)->get_mapped(); }));
  focus(tile(child).circle());
  key("space");
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return screen->tile(child.id) && tile(child).todo().isCompleted;
  }));
  EXPECT_EQ(focused(), &tile(child).circle());
  EXPECT_EQ(tile(child).circle().get_accessible()->get_name(), "Mark not done");

  // Enter on a focused circle completes its todo.
  focus(tile(a).circle());
  key("Return");
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return await(tasks().getById(a.id))->isCompleted;
  }));
}

TEST_F(TaskListDragTest, AfterACompletionByKeyboardTheFocusGoesToTheNextRowOrThePreviousAtTheEnd) {
  const TaskRow a = plant("A");
  const TaskRow b = plant("B");
  const TaskRow c = plant("C");
  show();
  ASSERT_TRUE(waitUntil([&] { return screen->tile(c.id) && screen->tile(c.id)->get_mapped(); }));
  const auto [wx, wy] = centreOf(*screen);
  moveTo(wx, wy);
  window().get_window()->focus(GDK_CURRENT_TIME);
  ASSERT_TRUE(waitUntil([&] { return window().is_active(); }));
  auto completed = [&](const TaskRow& todo) {
    return waitUntil([&] {
      settle();
      return screen->tile(todo.id) == nullptr;
    });
  };
  ASSERT_EQ(titles(), (std::vector<std::string>{"C", "B", "A"}));  // the newest first

  // Tab from the row reaches the circle, which shows a ring in the theme's primary colour, light
  // and dark (the circle itself is drawn in the hint colour).
  Gtk::Widget* row = screen->tile(b.id);
  while (row && !dynamic_cast<Gtk::ListBoxRow*>(row)) row = row->get_parent();
  ASSERT_NE(row, nullptr);
  focus(*row);
  input->key("Tab");
  ASSERT_EQ(window().get_focus(), &screen->tile(b.id)->circle());
  paintFrame();
  EXPECT_TRUE(areaHasColor(screenshot("task_circle_focus_light"), screen->tile(b.id)->circle(),
                           buildAppTheme(Brightness::light).scheme.primary, 8))
      << "no focus ring in the light theme";
  auto darkTheme = Gtk::CssProvider::create();
  darkTheme->load_from_data(buildThemeCss(buildAppTheme(Brightness::dark)));
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), darkTheme,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
  paintFrame();
  EXPECT_TRUE(areaHasColor(screenshot("task_circle_focus_dark"), screen->tile(b.id)->circle(),
                           buildAppTheme(Brightness::dark).scheme.primary, 8))
      << "no focus ring in the dark theme";
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), darkTheme);
  paintFrame();

  input->key("space");
  ASSERT_TRUE(completed(b));
  ASSERT_NE(screen->tile(a.id), nullptr);
  EXPECT_EQ(window().get_focus(), &screen->tile(a.id)->circle()) << "the focus did not go on to the next row";

  // The last row: the focus goes back to the one before it.
  input->key("space");
  ASSERT_TRUE(completed(a));
  ASSERT_NE(screen->tile(c.id), nullptr);
  EXPECT_EQ(window().get_focus(), &screen->tile(c.id)->circle());

  // The next Tab stays in the list rather than starting again at the add bar.
  input->key("Tab");
  EXPECT_EQ(window().get_focus(), &screen->tile(c.id)->textColumn());
}

}  // namespace
}  // namespace kelvara::testing
