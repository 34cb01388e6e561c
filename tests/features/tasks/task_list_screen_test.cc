#include "app/features/tasks/task_list_screen.h"

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/listbox.h>
#include <gtkmm/revealer.h>

#include "app/data/local/database_provider.h"
#include "app/data/repositories/task_list_providers.h"
#include "app/features/tasks/task_groups_provider.h"
#include "app/features/tasks/task_tile.h"
#include "app/features/tasks/task_edit_sheet.h"
#include "app/core/app_theme.h"
#include "app/core/theme_css.h"
#include "engine/view.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

// The todo tab over a real todo file; the fixture's clock reads Friday 14 March 2025, 10:00.
class TaskListScreenTest : public ScreenTest {
 protected:
  void SetUp() override { useLanguage("en"); }
  void TearDown() override {
    unmount();
    screen.reset();
    ScreenTest::TearDown();
  }
  void show() {
    screen = std::make_unique<TaskListScreen>(context());
    mount(*screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state() == "data"; }));
  }
  TaskRow plant(std::string title, NewTaskOptions options = {}) {
    TaskRow row = await(tasks().create(std::move(title), std::move(options)));
    settle();
    return row;
  }
  TaskRow stored(const std::string& id) { return *await(tasks().getById(id)); }
  // Waits for the store's next list to reach the tab.
  bool shows(const std::function<bool()>& condition) {
    return waitUntil([&] {
      settle();
      return condition();
    });
  }
  // Runs the main loop until a frame has been painted, and what that frame left queued.
  void paintFrame() {
    bool painted = false;
    view().afterNextFrame([&] { painted = true; });
    ASSERT_TRUE(waitUntil([&] { return painted; }));
    pump();
  }
  // `count` todos "Todo 0" to "Todo <count - 1>", the last one first on the tab.
  std::vector<TaskRow> plantMany(int count) {
    std::vector<TaskRow> rows;
    for (int i = 0; i < count; ++i) rows.push_back(await(tasks().create("Todo " + std::to_string(i), {})));
    settle();
    return rows;
  }
  // A todo with `children` sub-todos "Child 0", "Child 1", …; the tab is not waited for.
  TaskRow plantParent(const std::string& title, int children) {
    TaskRow parent = await(tasks().create(title, {}));
    for (int i = 0; i < children; ++i) {
      NewTaskOptions under;
      under.parentId = parent.id;
      await(tasks().create("Child " + std::to_string(i), under));
    }
    return parent;
  }
  Glib::RefPtr<Gtk::Adjustment> scroll() { return screen->scroller().get_vadjustment(); }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (auto* tile : screen->tiles()) out.push_back(tile->todo().title);
    return out;
  }

  std::unique_ptr<TaskListScreen> screen;
};

TEST_F(TaskListScreenTest, EmptyListHasNoSectionTitles) {
  show();
  EXPECT_EQ(screen->sectionTitle(false), nullptr);
  EXPECT_EQ(screen->sectionTitle(true), nullptr);
  EXPECT_TRUE(screen->tiles().empty());
}

TEST_F(TaskListScreenTest, SectionsBadgesAndTheOverdueColour) {
  NewTaskOptions yesterday;
  yesterday.deadline = DateTime::local(2025, 3, 13);
  yesterday.deadlineIsDateOnly = true;
  NewTaskOptions later;
  later.deadline = DateTime::local(2025, 3, 20, 9, 0);
  later.estimatedPomodoros = 4;
  plant("#bills Pay rent", yesterday);
  const TaskRow trip = plant("Trip", later);
  show();
  ASSERT_NE(screen->sectionTitle(false), nullptr);
  EXPECT_EQ(screen->sectionTitle(false)->get_text(), "Current (1)");
  EXPECT_EQ(screen->sectionTitle(true)->get_text(), "Future (1)");
  EXPECT_EQ(titles(), (std::vector<std::string>{"Pay rent", "Trip"}));
  TaskTile& rent = *screen->tiles()[0];
  EXPECT_EQ(rent.title().get_text(), "#bills Pay rent");
  EXPECT_TRUE(rent.overdueBadge().get_visible());
  EXPECT_NE(rent.overdueBadge().get_parent(), nullptr);
  EXPECT_EQ(rent.dueText().get_text(), "03/13");
  EXPECT_EQ(screen->tile(trip.id)->pomodoroText().get_text(), "0/4");
  EXPECT_EQ(screen->tile(trip.id)->overdueBadge().get_parent(), nullptr);
  auto image = screenshot("task_list_overdue");
  const Color error = buildAppTheme(Brightness::light).scheme.error;
  EXPECT_TRUE(areaHasColor(image, rent.overdueBadge(), error));

  // A tap on the text opens the edit sheet on that todo.
  click(rent.textColumn());
  ASSERT_TRUE(waitUntil([&] { return find<TaskEditSheet>("task-edit") != nullptr; }));
  EXPECT_EQ(find<TaskEditSheet>("task-edit")->titleField().get_text(), "#bills Pay rent");
  find<TaskEditSheet>("task-edit")->closeButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return find<TaskEditSheet>("task-edit") == nullptr; }));
}

TEST_F(TaskListScreenTest, CompletingAParentWithOpenSubTodosAsksFirst) {
  const TaskRow parent = plant("Move house");
  NewTaskOptions under;
  under.parentId = parent.id;
  plant("Boxes", under);
  plant("Keys", under);
  show();
  TaskTile& tile = *screen->tile(parent.id);
  EXPECT_EQ(tile.countButton().get_label(), "0/2 sub-todos");
  click(tile.circle());
  settle();
  ASSERT_FALSE(stored(parent.id).isCompleted);
  ASSERT_TRUE(waitUntil([&] { return findLabel("Unfinished sub-todos") != nullptr; }));
  EXPECT_NE(findLabel("This todo has 2 unfinished sub-todos. Mark them complete too?"), nullptr);
  answerPrompt("Not yet");
  settle();
  EXPECT_FALSE(stored(parent.id).isCompleted);

  click(screen->tile(parent.id)->circle());
  ASSERT_TRUE(waitUntil([&] { return findLabel("Unfinished sub-todos") != nullptr; }));
  answerPrompt("Complete all");
  ASSERT_TRUE(shows([&] { return stored(parent.id).isCompleted; }));
  for (const TaskRow& child : await(tasks().getAllActive())) EXPECT_NE(child.parentId, parent.id);
  ASSERT_TRUE(shows([&] { return screen->tile(parent.id) == nullptr; }));
}

TEST_F(TaskListScreenTest, PinAndMenuDelete) {
  const TaskRow a = plant("A");
  const TaskRow b = plant("B");
  show();
  ASSERT_EQ(titles(), (std::vector<std::string>{"B", "A"}));
  screen->tile(a.id)->pinButton().clicked();
  ASSERT_TRUE(shows([&] { return titles() == std::vector<std::string>{"A", "B"}; }));
  EXPECT_TRUE(stored(a.id).isPinned);
  EXPECT_EQ(screen->tile(a.id)->menuEntry("pin")->get_label(), "Unpin");
  EXPECT_EQ(screen->tile(a.id)->menuEntry("add_sub")->get_label(), "Add sub-todo");

  screen->tile(b.id)->menuEntry("delete")->clicked();  // a plain todo goes at once
  ASSERT_TRUE(shows([&] { return screen->tile(b.id) == nullptr; }));
  EXPECT_TRUE(stored(b.id).deletedAt);
  // The tile went with its menu, which had been made.
  EXPECT_EQ(objectWarnings(), 0);
}

TEST_F(TaskListScreenTest, DropStoresTheOrderWithinItsPart) {
  const TaskRow a = plant("A");
  const TaskRow b = plant("B");
  const TaskRow c = plant("C");
  show();
  ASSERT_EQ(titles(), (std::vector<std::string>{"C", "B", "A"}));  // the newest first
  screen->drop("", 0, 2);
  ASSERT_TRUE(shows([&] { return titles() == std::vector<std::string>{"B", "A", "C"}; }));
  // Pinned C stays first however far down it is dropped.
  await(tasks().togglePin(c.id, true));
  ASSERT_TRUE(shows([&] { return titles() == std::vector<std::string>{"C", "B", "A"}; }));
  (void)a;
  const int64_t before = stored(b.id).sortOrder;
  screen->drop("", 0, 2);  // clamped back: nothing written
  settle();
  EXPECT_EQ(stored(b.id).sortOrder, before);
  EXPECT_EQ(titles(), (std::vector<std::string>{"C", "B", "A"}));
}

// A shown row follows every column of its todo and sub-todos, also those it does not show: its
// tile hands its todo to the edit sheet and the menu.
TEST_F(TaskListScreenTest, AShownRowFollowsColumnsItDoesNotShow) {
  const TaskRow parent = plantParent("Parent", 1);
  show();
  ASSERT_NE(screen->tile(parent.id), nullptr);
  const std::string child = container().read(taskGroupsProvider).childrenByParent.at(parent.id).front().id;
  await(tasks().update(parent.id, TasksCompanion{.notes = std::optional<std::string>("A note")}));
  ASSERT_TRUE(shows([&] { return screen->tile(parent.id) && screen->tile(parent.id)->todo().notes; }));
  EXPECT_EQ(*screen->tile(parent.id)->todo().notes, "A note");
  screen->tile(parent.id)->countButton().clicked();
  ASSERT_TRUE(waitUntil([&] { return screen->tile(child) != nullptr; }));
  await(tasks().update(child, TasksCompanion{.notes = std::optional<std::string>("A sub-todo note")}));
  EXPECT_TRUE(shows([&] {
    TaskTile* tile = screen->tile(child);
    return tile && tile->todo().notes == std::optional<std::string>("A sub-todo note");
  }));
}

TEST_F(TaskListScreenTest, AnOpenGroupSurvivesANewList) {
  const TaskRow parent = plant("Trip");
  NewTaskOptions under;
  under.parentId = parent.id;
  plant("Passport", under);
  show();
  auto* children = find<Gtk::Revealer>("children-" + parent.id);
  ASSERT_NE(children, nullptr);
  EXPECT_FALSE(children->get_reveal_child());
  screen->tile(parent.id)->countButton().clicked();
  ASSERT_TRUE(waitUntil([&] {
    auto* shown = find<Gtk::Revealer>("children-" + parent.id);
    return shown && shown->get_reveal_child();
  }));
  plant("Another");
  ASSERT_TRUE(shows([&] { return screen->tiles().size() == 3u; }));
  EXPECT_TRUE(find<Gtk::Revealer>("children-" + parent.id)->get_reveal_child());
  EXPECT_TRUE(screen->viewState().childrenShown(false, parent.id));
}

// A long list makes the rows near the visible part; the others keep their place at the height
// a built row has, are made as they come near and go again when they are far.
TEST_F(TaskListScreenTest, ALongListBuildsTheRowsItShows) {
  const std::vector<TaskRow> rows = plantMany(150);
  const std::string top = rows.back().id, bottom = rows.front().id;
  show();
  paintFrame();
  paintFrame();
  EXPECT_EQ(screen->sectionTitle(false)->get_text(), "Current (150)");
  ASSERT_NE(screen->tile(top), nullptr);
  EXPECT_EQ(screen->tile(bottom), nullptr);
  const size_t built = screen->tiles().size();
  EXPECT_GT(built, 8u);  // more than a page
  EXPECT_LT(built, 100u);
  const double height = scroll()->get_upper();

  // A change to a row not yet made shows when it is made.
  await(tasks().update(bottom, TasksCompanion{.title = std::string("Renamed far down")}));
  ASSERT_TRUE(shows([&] { return screen->tiles().size() == built; }));
  scroll()->set_value(scroll()->get_upper() - scroll()->get_page_size());
  ASSERT_TRUE(waitUntil([&] { return screen->tile(bottom) != nullptr; }));
  paintFrame();
  EXPECT_EQ(screen->tile(bottom)->title().get_text(), "Renamed far down");
  EXPECT_EQ(screen->tile(top), nullptr) << "far from the visible part";
  EXPECT_LT(screen->tiles().size(), 100u);
  // Rows of one shape are equally high, built or not: the list did not change its height.
  EXPECT_EQ(scroll()->get_upper(), height);
  scroll()->set_value(0);
  ASSERT_TRUE(waitUntil([&] { return screen->tile(top) != nullptr; }));
  paintFrame();
  EXPECT_EQ(screen->tile(bottom), nullptr);
  EXPECT_EQ(scroll()->get_upper(), height);
  EXPECT_EQ(scroll()->get_value(), 0);
}

// Before the sections have their place on screen, the rows of "Future" (below a long "Current")
// are far from the visible part: only one is made, to measure them.
TEST_F(TaskListScreenTest, FutureRowsBelowALongListWaitUntilTheyComeNear) {
  NewTaskOptions later;
  later.deadline = DateTime::local(2025, 3, 20, 9, 0);
  for (int i = 0; i < 60; ++i) await(tasks().create("Later " + std::to_string(i), later));
  plantMany(60);
  show();
  paintFrame();
  const std::vector<TaskRow> future = container().read(taskGroupsProvider).future;
  ASSERT_EQ(future.size(), 60u);
  int made = 0;
  for (const TaskRow& todo : future) made += screen->tile(todo.id) != nullptr;
  EXPECT_LE(made, 1);
  scroll()->set_value(scroll()->get_upper() - scroll()->get_page_size());
  EXPECT_TRUE(waitUntil([&] { return screen->tile(future.back().id) != nullptr; }));
}

// Rows with a deadline and rows with sub-todos (a count button on their second line) are not
// equally high: the rows not yet made keep the height of their own kind, so the list keeps its
// height while the rows are made.
TEST_F(TaskListScreenTest, RowsOfEachKindKeepTheListHeight) {
  NewTaskOptions tonight;
  tonight.deadline = DateTime::local(2025, 3, 14, 18, 0);
  std::vector<TaskRow> rows;
  for (int i = 0; i < 120; ++i) {
    if (i % 2 == 0) {
      rows.push_back(await(tasks().create("Due " + std::to_string(i), tonight)));
    } else {
      rows.push_back(plantParent("Parent " + std::to_string(i), 1));
    }
  }
  settle();
  show();
  paintFrame();
  paintFrame();
  const std::string bottom = container().read(taskGroupsProvider).current.back().id;
  ASSERT_EQ(screen->tile(bottom), nullptr);
  const double height = scroll()->get_upper();
  scroll()->set_value(scroll()->get_upper() - scroll()->get_page_size());
  ASSERT_TRUE(waitUntil([&] { return screen->tile(bottom) != nullptr; }));
  paintFrame();
  paintFrame();
  EXPECT_EQ(scroll()->get_upper(), height);
}

// While a group's sub-todos slide closed, its row is higher than a closed row: that height is
// not lent to the rows not yet made.
TEST_F(TaskListScreenTest, ClosingSubTodosKeepsTheHeightOfRowsNotMade) {
  std::vector<TaskRow> parents;
  for (int i = 0; i < 100; ++i) {
    parents.push_back(plantParent("Parent " + std::to_string(i), 3));
  }
  settle();
  show();
  paintFrame();
  const std::string top = parents.back().id;
  screen->tile(top)->countButton().clicked();
  auto* children = find<Gtk::Revealer>("children-" + top);
  ASSERT_NE(children, nullptr);
  ASSERT_TRUE(waitUntil([&] { return children->get_child_revealed(); }));
  paintFrame();
  // The list's last row holds the place of the rows not made.
  auto* list = find<Gtk::ListBox>("current-list");
  auto farHeight = [list] {
    std::vector<Gtk::Widget*> rows = list->get_children();
    auto* far = dynamic_cast<Gtk::ListBoxRow*>(rows.back());
    int w = 0, h = 0;
    if (far && !far->get_child()) far->get_size_request(w, h);
    return h;
  };
  const int closed = farHeight();
  ASSERT_GT(closed, 0);

  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  children->set_transition_duration(400);
  screen->tile(top)->countButton().clicked();
  int highest = closed;
  const bool slid = waitUntil([&] {
    highest = std::max(highest, farHeight());
    return !children->get_child_revealed();
  });
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  ASSERT_TRUE(slid);
  paintFrame();
  EXPECT_EQ(highest, closed);
  EXPECT_EQ(farHeight(), closed);
}

// A row the keyboard reaches is made, so that it and its controls can be focused: End goes to
// the last todo and Home to the first, past the rows not made, and the arrows step from there.
TEST_F(TaskListScreenTest, TheKeyboardReachesRowsNotMade) {
  const std::vector<TaskRow> rows = plantMany(120);  // listed newest first
  show();
  paintFrame();
  const std::string first = rows.back().id, last = rows.front().id, beforeLast = rows[1].id;
  ASSERT_NE(screen->tile(first), nullptr);
  ASSERT_EQ(screen->tile(last), nullptr);
  auto focusedRowOf = [&](const std::string& id) {
    TaskTile* tile = screen->tile(id);
    Gtk::Widget* focus = window().get_focus();
    return tile && focus && dynamic_cast<Gtk::ListBoxRow*>(focus) && tile->is_ancestor(*focus);
  };
  Gtk::Widget* row = screen->tile(first)->get_parent()->get_parent();
  focus(*row);
  ASSERT_TRUE(focusedRowOf(first));
  pressKey(GDK_KEY_End);
  ASSERT_TRUE(waitUntil([&] { return focusedRowOf(last); })) << "End did not reach the last todo";
  paintFrame();
  int x = 0, y = 0;
  ASSERT_TRUE(screen->tile(last)->translate_coordinates(*dynamic_cast<Gtk::Bin*>(screen->scroller().get_child())->get_child(), 0, 0, x, y));
  EXPECT_GE(y, scroll()->get_value()) << "scrolled to it";
  EXPECT_LE(y + screen->tile(last)->get_allocated_height(), scroll()->get_value() + scroll()->get_page_size());
  pressKey(GDK_KEY_Up);
  EXPECT_TRUE(waitUntil([&] { return focusedRowOf(beforeLast); }));
  pressKey(GDK_KEY_Home);
  EXPECT_TRUE(waitUntil([&] { return focusedRowOf(first); })) << "Home did not reach the first todo";
  pressKey(GDK_KEY_Down);
  EXPECT_TRUE(waitUntil([&] { return focusedRowOf(rows[118].id); }));
}

// Page Down and Page Up move the focus about a page from the focused row, also when the list was
// scrolled away from it (the rows around it not made): never to the list's end in one press.
TEST_F(TaskListScreenTest, PageKeysMoveTheFocusAboutAPage) {
  const std::vector<TaskRow> rows = plantMany(150);  // listed newest first
  show();
  paintFrame();
  // The place in the list of the todo whose row has the focus, or -1.
  auto focusedAt = [&]() -> int {
    Gtk::Widget* focus = window().get_focus();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      TaskTile* tile = screen->tile(rows[rows.size() - 1 - i].id);
      if (tile && focus == tile->get_parent()->get_parent()) return i;
    }
    return -1;
  };
  auto press = [&](guint key) {
    pressKey(key);
    paintFrame();
    paintFrame();
    return focusedAt();
  };
  focus(*screen->tile(rows[rows.size() - 1 - 9].id)->get_parent()->get_parent());
  ASSERT_EQ(focusedAt(), 9);
  const int down = press(GDK_KEY_Page_Down);
  EXPECT_GT(down, 9);
  EXPECT_LT(down, 40) << "more than a page";
  ASSERT_GE(down, 0);
  EXPECT_TRUE(inSight(*screen->tile(rows[rows.size() - 1 - down].id)));
  EXPECT_LT(press(GDK_KEY_Page_Up), down);

  // Scrolled far from the focused row, the keys still move from it.
  const int from = focusedAt();
  ASSERT_GE(from, 0);
  scroll()->set_value(scroll()->get_upper() - scroll()->get_page_size());
  ASSERT_TRUE(waitUntil([&] { return screen->tile(rows.front().id) != nullptr; }));
  paintFrame();
  const int far = press(GDK_KEY_Page_Down);
  EXPECT_GT(far, from);
  EXPECT_LT(far, from + 40) << "jumped to " << far;
  ASSERT_GE(far, 0);
  EXPECT_TRUE(inSight(*screen->tile(rows[rows.size() - 1 - far].id)));
}

// Rows made when they come near the visible part, after the clock moved on since the list
// came: their colours, badge and reminder text are those of the time they are made at.
TEST_F(TaskListScreenTest, ARowMadeLateShowsTheTimeItIsMadeAt) {
  NewTaskOptions today;
  today.deadline = DateTime::local(2025, 3, 14);
  today.deadlineIsDateOnly = true;
  const TaskRow wholeDay = plant("Whole day", today);
  NewTaskOptions remind;
  remind.reminderAt = DateTime::local(2025, 3, 14, 18, 0);
  const TaskRow reminded = plant("Reminded", remind);
  NewTaskOptions tonight;
  tonight.deadline = DateTime::local(2025, 3, 14, 23, 0);
  std::vector<TaskRow> above;
  for (int i = 0; i < 100; ++i) above.push_back(await(tasks().create("Due " + std::to_string(i), tonight)));
  settle();
  show();
  paintFrame();
  ASSERT_EQ(screen->tile(wholeDay.id), nullptr);
  ASSERT_EQ(screen->tile(reminded.id), nullptr);
  ASSERT_EQ(screen->tile(above.front().id), nullptr);
  auto tone = [](TaskTile& tile) {
    for (const char* name : {"error", "warning", "hint"}) {
      if (tile.dueText().get_style_context()->has_class(std::string("kv-task-tint-") + name)) return std::string(name);
    }
    return std::string("none");
  };
  ASSERT_NE(screen->tile(above.back().id), nullptr);
  EXPECT_EQ(tone(*screen->tile(above.back().id)), "warning") << "13 hours left at 10:00";

  time.jump(std::chrono::hours(14) + std::chrono::minutes(30));  // Saturday 00:30
  paintFrame();
  // A row made before keeps what it showed until the list changes.
  ASSERT_NE(screen->tile(above.back().id), nullptr);
  EXPECT_EQ(tone(*screen->tile(above.back().id)), "warning");
  scroll()->set_value(scroll()->get_upper() - scroll()->get_page_size());
  ASSERT_TRUE(waitUntil([&] { return screen->tile(wholeDay.id) && screen->tile(reminded.id); }));
  TaskTile& late = *screen->tile(wholeDay.id);
  EXPECT_EQ(tone(late), "error");
  EXPECT_NE(late.overdueBadge().get_parent(), nullptr) << "its day is over";
  EXPECT_EQ(screen->tile(reminded.id)->reminderText().get_text(), "03/14 18:00") << "no longer today";
  ASSERT_NE(screen->tile(above.front().id), nullptr);
  EXPECT_EQ(tone(*screen->tile(above.front().id)), "error");
  EXPECT_EQ(screen->sectionTitle(false)->get_text(), "Current (102)") << "the sections stay the list's";
}

// The 12-hour switch rewrites the row's deadline and reminder times at once, in both languages.
TEST_F(TaskListScreenTest, TheTwelveHourSwitchRewritesTheTimesOfTheRows) {
  NewTaskOptions timed;
  timed.deadline = DateTime::local(2025, 3, 20, 16, 52);
  timed.reminderAt = DateTime::local(2025, 3, 20, 16, 22);
  const TaskRow todo = plant("Call", timed);
  show();
  auto texts = [&] {
    TaskTile* tile = screen->tile(todo.id);
    if (!tile) return std::string("no tile");
    return std::string(tile->dueText().get_text()) + " | " + std::string(tile->reminderText().get_text());
  };
  EXPECT_EQ(texts(), "03/20 16:52 | Same day 16:22");
  auto useTwelveHours = [&](bool on) {
    changeSettings([on](AppSettings s) {
      s.use12HourFormat = on;
      return s;
    });
  };
  useTwelveHours(true);
  EXPECT_TRUE(waitUntil([&] { return texts() == "03/20 4:52 PM | Same day 4:22 PM"; })) << texts();
  useLanguage("zh");
  EXPECT_TRUE(waitUntil([&] { return texts() == "03/20 下午4:52 | 当天 下午4:22"; })) << texts();
  useTwelveHours(false);
  EXPECT_TRUE(waitUntil([&] { return texts() == "03/20 16:52 | 当天 16:22"; })) << texts();
}

// The tags in a title are painted in the theme's primary colour, also after a switch between
// light and dark while the tab is open.
TEST_F(TaskListScreenTest, TagColoursFollowALightDarkSwitch) {
  const TaskRow todo = plant("#bills Pay rent");
  show();
  ASSERT_NE(screen->tile(todo.id), nullptr);
  auto tagColour = [&] {
    Pango::AttrList attributes = screen->tile(todo.id)->title().get_attributes();
    std::optional<Color> colour;
    GSList* all = pango_attr_list_get_attributes(attributes.gobj());
    for (GSList* at = all; at; at = at->next) {
      auto* attribute = static_cast<PangoAttribute*>(at->data);
      if (attribute->klass->type == PANGO_ATTR_FOREGROUND && attribute->start_index == 0) {
        const PangoColor& c = reinterpret_cast<PangoAttrColor*>(attribute)->color;
        colour = Color::fromArgb(255, c.red >> 8, c.green >> 8, c.blue >> 8);
      }
    }
    g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
    return colour;
  };
  const Color light = buildAppTheme(Brightness::light).scheme.primary;
  const Color dark = buildAppTheme(Brightness::dark).scheme.primary;
  ASSERT_NE(light, dark);
  EXPECT_EQ(tagColour(), light);

  auto darkTheme = Gtk::CssProvider::create();
  darkTheme->load_from_data(buildThemeCss(buildAppTheme(Brightness::dark)));
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), darkTheme,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
  paintFrame();
  EXPECT_EQ(tagColour(), dark);
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), darkTheme);
  paintFrame();
  EXPECT_EQ(tagColour(), light);
}

// A todo with everything on its tile (badge, deadline, reminder, sub-todos, repeat, pin) does not
// make the 360-pixel window wider, in either language.
TEST_F(TaskListScreenTest, AFullTileFitsTheWindowInBothLanguages) {
  NewTaskOptions full;
  full.deadline = DateTime::local(2025, 3, 13, 9, 0);
  full.reminderAt = DateTime::local(2025, 3, 6, 9, 0);
  full.estimatedPomodoros = 12;
  full.repeatType = "weekly";
  full.repeatDays = std::vector<int64_t>{4};
  const TaskRow todo = plant("#work #home A todo with a long title that goes on", full);
  for (int i = 0; i < 3; ++i) {
    NewTaskOptions under;
    under.parentId = todo.id;
    await(tasks().create("Child " + std::to_string(i), under));
  }
  await(tasks().togglePin(todo.id, true));
  settle();
  show();
  for (const char* locale : {"en", "zh"}) {
    SCOPED_TRACE(locale);
    useLanguage(locale);
    ASSERT_TRUE(shows([&] { return screen->tile(todo.id) && screen->tile(todo.id)->get_mapped(); }));
    paintFrame();
    int minimum = 0, natural = 0;
    window().get_preferred_width(minimum, natural);
    EXPECT_LE(minimum, kWidth);
    EXPECT_EQ(window().get_allocated_width(), kWidth);
    TaskTile& tile = *screen->tile(todo.id);
    tile.get_preferred_width(minimum, natural);
    EXPECT_LE(minimum, kWidth - 16) << "the tile's own minimum";
    EXPECT_FALSE(tile.reminderText().get_layout()->is_ellipsized());
    EXPECT_FALSE(tile.dueText().get_layout()->is_ellipsized());
    screenshot(std::string("task_list_full_tile_") + locale);
  }
}

TEST_F(TaskListScreenTest, AFailedListShowsTheErrorLine) {
  std::shared_ptr<AppDatabase> db = container().read(dbProvider);
  await(db->execute("ALTER TABLE tasks RENAME TO tasks_gone"));

  screen = std::make_unique<TaskListScreen>(context());
  mount(*screen);
  ASSERT_TRUE(waitUntil([&] { return screen->state() == "error"; }));
  EXPECT_EQ(screen->errorLine().get_text().rfind("Error: ", 0), 0u) << screen->errorLine().get_text();
  await(db->execute("ALTER TABLE tasks_gone RENAME TO tasks"));
}

}  // namespace
}  // namespace kelvara::testing
