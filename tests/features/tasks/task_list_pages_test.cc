// Pages of todos written into the store while the todo tab is shown, each in one transaction as
// the pull applies them: every row lands once and in the store's order, the section titles and
// the dividers between rows follow, and the row that has the keyboard focus (reached with the
// display's real keyboard) keeps it, also when its own todo changes in a page.
#include <gtest/gtest.h>
#include <gtkmm/listbox.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/data/local/database_provider.h"
#include "app/features/tasks/task_list_screen.h"
#include "app/features/tasks/task_tile.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/real_input/real_input_window.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

// A todo as a page brings it, and where the tab must list it.
struct Pulled {
  std::string id;
  std::string title;
  int64_t sortOrder = 0;
  bool pinned = false;
  bool future = false;         // due after today
  std::string parentId;        // a sub-todo
  bool completed = false;
};

class TaskListPagesTest : public ScreenTest {
 protected:
  void SetUp() override {
    useLanguage("en");
    if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
    ASSERT_TRUE(placeForRealInput(*this));
    input = std::make_unique<RealInput>([this] { pump(); });
  }
  void TearDown() override {
    input.reset();
    unmount();
    screen.reset();
    ScreenTest::TearDown();
  }
  void show() {
    screen = std::make_unique<TaskListScreen>(context());
    mount(*screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state() == "data"; }));
  }
  // One page in one transaction, as the pull stores it.
  void apply(const std::vector<Pulled>& page) {
    std::vector<TasksCompanion> rows;
    const Instant now = time.now();
    int64_t age = 0;
    for (const Pulled& todo : page) {
      TasksCompanion row;
      row.id = todo.id;
      row.title = todo.title;
      row.sortOrder = todo.sortOrder;
      row.isPinned = todo.pinned;
      row.isCompleted = todo.completed;
      row.createdAt = now - std::chrono::seconds(++age);
      row.updatedAt = now;
      if (todo.future) row.dueDate = std::optional<std::string>("2025-04-01");
      if (!todo.parentId.empty()) row.parentId = std::optional<std::string>(todo.parentId);
      rows.push_back(std::move(row));
    }
    await(container().read(dbProvider)->upsertAll(std::move(rows)));
  }
  // The ids of a section's todos as its list holds them (a built row each, or an empty row
  // holding the place of several), with a note for each row of the list but the first without a
  // divider above it, a divider above the first, and a built row out of the list's order.
  std::vector<std::string> rowsOf(bool future) {
    std::vector<std::string> ids = screen->rowIds(future);
    auto* list = find<Gtk::ListBox>(future ? "future-list" : "current-list");
    if (!list) return ids;
    std::vector<std::string> built;  // in the order GTK holds their rows
    for (int i = 0; Gtk::ListBoxRow* row = list->get_row_at_index(i); ++i) {
      const bool divided = row->get_header() != nullptr;
      if (divided != (i > 0)) ids.push_back("row " + std::to_string(i) + (i > 0 ? " without a divider" : " with one"));
      for (TaskTile* tile : screen->tiles()) {
        if (tile->get_parent() && tile->get_parent()->get_parent() == row) built.push_back(tile->todo().id);
      }
    }
    std::vector<std::string> expected;
    for (const std::string& id : screen->rowIds(future)) {
      if (std::find(built.begin(), built.end(), id) != built.end()) expected.push_back(id);
    }
    if (built != expected) ids.push_back("built rows out of order");
    return ids;
  }

  // `count` todos made in the tab's own way, "Mine 0" first (so listed last: the newest is on top).
  std::vector<Pulled> plantMine(int count) {
    std::vector<Pulled> mine;
    for (int i = 0; i < count; ++i) {
      const std::string title = "Mine " + std::to_string(i);
      const TaskRow row = await(tasks().create(title, {}));
      mine.push_back(Pulled{row.id, title, row.sortOrder});
    }
    settle();
    return mine;
  }
  // A click by the real pointer on the tile's circle completes the todo the tile shows now.
  void clickCompletes(TaskTile& tile) {
    const std::string id = tile.todo().id;
    input->click(tile.circle());
    ASSERT_TRUE(waitUntil([&] {
      settle();
      const std::optional<TaskRow> row = await(tasks().getById(id));
      return row && row->isCompleted;
    })) << "the click did not complete the todo the row shows";
  }

  std::unique_ptr<TaskListScreen> screen;
  std::unique_ptr<RealInput> input;
};

// The top-level open todos of one section in the store's order: pinned first, then by sort
// order, the newest first.
std::vector<std::string> expectedOrder(std::vector<Pulled> all, bool future) {
  std::vector<Pulled> listed;
  for (const Pulled& todo : all) {
    if (todo.parentId.empty() && !todo.completed && todo.future == future) listed.push_back(todo);
  }
  std::stable_sort(listed.begin(), listed.end(), [](const Pulled& a, const Pulled& b) {
    if (a.pinned != b.pinned) return a.pinned;
    return a.sortOrder < b.sortOrder;  // all different here
  });
  std::vector<std::string> ids;
  for (const Pulled& todo : listed) ids.push_back(todo.id);
  return ids;
}

// A page of `count` todos numbered from `first`: scattered among each other and the todos on
// screen, some pinned, some due later (the Future section), some completed, every fifth a
// sub-todo of the todo before it; `extra` rows come on top.
std::vector<Pulled> page(int first, int count, std::vector<Pulled> extra = {}) {
  std::vector<Pulled> rows = std::move(extra);
  for (int i = first; i < first + count; ++i) {
    Pulled todo;
    todo.id = "pulled-" + std::to_string(i);
    todo.title = "Pulled " + std::to_string(i);
    todo.sortOrder = (static_cast<int64_t>(i) * 7919) % 4001 * 10 - 20005;  // around the shown todos
    todo.pinned = i % 23 == 0;
    todo.future = i % 7 == 0;
    todo.completed = i % 11 == 0;
    if (i % 5 == 4) todo.parentId = "pulled-" + std::to_string(i - 1);
    rows.push_back(todo);
  }
  return rows;
}

TEST_F(TaskListPagesTest, TwoPagesLandOnceInOrderWithTheirDividersAndTheFocusStays) {
  std::vector<Pulled> all = plantMine(4);
  show();
  const std::string mine = all[1].id;
  ASSERT_NE(screen->tile(mine), nullptr);
  window().get_window()->focus(GDK_CURRENT_TIME);
  Gtk::Widget* row = screen->tile(mine)->get_parent();
  while (row && !dynamic_cast<Gtk::ListBoxRow*>(row)) row = row->get_parent();
  ASSERT_NE(row, nullptr);
  focus(*row);
  input->key("Tab");
  ASSERT_EQ(window().get_focus(), &screen->tile(mine)->circle());

  auto expectListed = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::vector<std::string> current = expectedOrder(all, false), future = expectedOrder(all, true);
    ASSERT_TRUE(waitUntil([&] {
      settle();
      Gtk::Label* title = screen->sectionTitle(false);
      return title && title->get_text() == "Current (" + std::to_string(current.size()) + ")";
    }));
    ASSERT_NE(screen->sectionTitle(true), nullptr);
    EXPECT_EQ(screen->sectionTitle(true)->get_text(), "Future (" + std::to_string(future.size()) + ")");
    EXPECT_EQ(rowsOf(false), current);
    EXPECT_EQ(rowsOf(true), future);
    ASSERT_NE(screen->tile(mine), nullptr);
    EXPECT_EQ(window().get_focus(), &screen->tile(mine)->circle()) << "the focused row lost the focus";
  };

  // What the store holds after a page: a todo already there is replaced.
  auto store = [&all](const std::vector<Pulled>& rows) {
    for (const Pulled& todo : rows) {
      auto at = std::find_if(all.begin(), all.end(), [&](const Pulled& held) { return held.id == todo.id; });
      if (at == all.end()) {
        all.push_back(todo);
      } else {
        *at = todo;
      }
    }
  };
  const std::vector<Pulled> first = page(0, 400);
  store(first);
  apply(first);
  expectListed("after the first page");

  // The second page also gives the focused todo a sub-todo (its row is made anew) and moves
  // one todo of the first page to the top.
  Pulled renamed = first[2];
  renamed.title = "Pulled 2, renamed";
  renamed.sortOrder = -90005;
  Pulled under{"pulled-child-of-mine", "Under mine", 0, false, false, mine};
  const std::vector<Pulled> second = page(400, 400, {renamed, under});
  store(second);
  apply(second);
  expectListed("after the second page");
  EXPECT_EQ(screen->tile(mine)->countButton().get_label(), "0/1 sub-todos");
}

// A page that lands while the Future section is closed (by the keyboard, on its toggle) still
// places that section's rows: they are in the store's order while it is closed, and again once
// it is opened.
TEST_F(TaskListPagesTest, APageReachesAClosedFutureSectionInOrder) {
  std::vector<Pulled> all = page(0, 60);
  apply(all);
  show();
  auto future = [&] { return expectedOrder(all, true); };
  auto titled = [&] {
    settle();
    Gtk::Label* title = screen->sectionTitle(true);
    return title && title->get_text() == "Future (" + std::to_string(future().size()) + ")";
  };
  ASSERT_TRUE(waitUntil(titled));
  ASSERT_EQ(rowsOf(true), future());

  window().get_window()->focus(GDK_CURRENT_TIME);
  ASSERT_NE(screen->futureToggle(), nullptr);
  focus(*screen->futureToggle());
  input->key("space");
  ASSERT_TRUE(waitUntil([&] { return !screen->viewState().futureExpanded(); })) << "the toggle did not close";

  const std::vector<Pulled> more = page(60, 120);
  all.insert(all.end(), more.begin(), more.end());
  apply(more);
  ASSERT_TRUE(waitUntil(titled));
  EXPECT_EQ(rowsOf(true), future()) << "while closed";

  focus(*screen->futureToggle());
  input->key("space");
  ASSERT_TRUE(waitUntil([&] { return screen->viewState().futureExpanded(); })) << "the toggle did not open";
  settle();
  EXPECT_EQ(rowsOf(true), future()) << "once opened";
}


// A page that puts its todos above those on screen: the rows that go far below keep their place
// in the list and show the todos that came to the top (no row is left over or missing, the
// dividers follow), and what the real pointer does on such a row acts on the todo it shows now.
TEST_F(TaskListPagesTest, RowsOnScreenGoOnToTheTodosAboveThem) {
  std::vector<Pulled> all = plantMine(30);
  show();
  const std::string topOfMine = all.back().id;  // the newest goes on top
  ASSERT_TRUE(waitUntil([&] { return screen->tile(topOfMine) && screen->tile(topOfMine)->get_mapped(); }));
  paintFrame();
  // Marked, not remembered by address: a tile made anew may take the place of one that went.
  static const char kBefore[] = "kv-test-shown-before";
  for (TaskTile* tile : screen->tiles()) g_object_set_data(G_OBJECT(tile->gobj()), kBefore, tile);

  std::vector<Pulled> above = page(0, 300);
  for (Pulled& todo : above) todo.sortOrder -= 1000000;
  all.insert(all.end(), above.begin(), above.end());
  apply(above);
  const std::vector<std::string> current = expectedOrder(all, false);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    Gtk::Label* title = screen->sectionTitle(false);
    return title && title->get_text() == "Current (" + std::to_string(current.size()) + ")";
  }));
  paintFrame();
  EXPECT_EQ(rowsOf(false), current);
  EXPECT_EQ(rowsOf(true), expectedOrder(all, true));
  EXPECT_EQ(screen->tile(topOfMine), nullptr) << "the top of mine is far below now";

  // The first todo on top whose row showed one of mine before.
  TaskTile* reused = nullptr;
  for (const std::string& id : current) {
    TaskTile* tile = screen->tile(id);
    if (tile && g_object_get_data(G_OBJECT(tile->gobj()), kBefore)) {
      reused = tile;
      break;
    }
  }
  ASSERT_NE(reused, nullptr) << "no row went on to a todo above";
  const std::string shownId = reused->todo().id;
  ASSERT_EQ(reused->get_name(), "task-tile-" + shownId);
  EXPECT_NE(reused->title().get_text().find("Pulled"), std::string::npos) << reused->title().get_text();
  window().get_window()->focus(GDK_CURRENT_TIME);
  ASSERT_TRUE(inSight(reused->circle()));
  ASSERT_NO_FATAL_FAILURE(clickCompletes(*reused));
  for (const Pulled& mine : std::vector<Pulled>(all.begin(), all.begin() + 30)) {
    const std::optional<TaskRow> row = await(tasks().getById(mine.id));
    ASSERT_TRUE(row.has_value());
    EXPECT_FALSE(row->isCompleted) << mine.title;
  }
}

// Scrolled down by the real wheel, the rows that go far above take the todos that come near
// below: the list holds every todo once in order, each built row where its todo is, and a click
// on a row that moved completes the todo it shows now.
TEST_F(TaskListPagesTest, RowsThatGoFarGoOnToTheTodosThatComeNear) {
  std::vector<Pulled> all;
  for (int i = 0; i < 150; ++i) all.push_back(Pulled{"mine-" + std::to_string(i), "Mine " + std::to_string(i), i * 10});
  apply(all);
  settle();
  show();
  const std::vector<std::string> current = expectedOrder(all, false);
  ASSERT_TRUE(waitUntil([&] { return screen->tile(current.front()) && screen->tile(current.front())->get_mapped(); }));
  paintFrame();
  static const char kBefore[] = "kv-test-shown-before";
  std::vector<std::string> builtBefore;
  for (TaskTile* tile : screen->tiles()) {
    g_object_set_data(G_OBJECT(tile->gobj()), kBefore, tile);
    builtBefore.push_back(tile->todo().id);
  }
  ASSERT_LT(builtBefore.size(), 60u) << "the whole list was built";

  // A row built before that shows a todo not built before, in sight.
  auto movedInSight = [&]() -> TaskTile* {
    for (TaskTile* tile : screen->tiles()) {
      const bool wasBuilt = std::find(builtBefore.begin(), builtBefore.end(), tile->todo().id) != builtBefore.end();
      if (!wasBuilt && g_object_get_data(G_OBJECT(tile->gobj()), kBefore) && inSight(tile->circle())) return tile;
    }
    return nullptr;
  };
  window().get_window()->focus(GDK_CURRENT_TIME);
  const auto [x, y] = RealInput::pointIn(*screen->tile(current.front()));
  input->moveTo(x, y);
  TaskTile* moved = nullptr;
  for (int turns = 0; turns < 60 && !moved; ++turns) {
    input->wheel(2);
    settle();
    paintFrame();
    moved = movedInSight();
  }
  ASSERT_NE(moved, nullptr) << "no row went on to a todo that came near";
  EXPECT_EQ(screen->tile(current.front()), nullptr) << "the top of the list stayed built";
  EXPECT_EQ(rowsOf(false), current);
  const std::string shownId = moved->todo().id;
  ASSERT_EQ(moved->get_name(), "task-tile-" + shownId);
  EXPECT_EQ(moved->title().get_text(), "Mine " + shownId.substr(5));
  ASSERT_NO_FATAL_FAILURE(clickCompletes(*moved));
  for (const std::string& id : builtBefore) {
    const std::optional<TaskRow> row = await(tasks().getById(id));
    ASSERT_TRUE(row.has_value());
    EXPECT_FALSE(row->isCompleted) << id;
  }

  // Back up by the wheel: the rows that go far below take the todos that come near above.
  std::vector<std::string> left = current;
  std::erase(left, shownId);
  auto topInSight = [&] { return screen->tile(left.front()) && inSight(screen->tile(left.front())->circle()); };
  for (int turns = 0; turns < 80 && !topInSight(); ++turns) {
    input->wheel(-2);
    settle();
    paintFrame();
  }
  ASSERT_TRUE(topInSight()) << "the top of the list did not come back";
  EXPECT_EQ(screen->tile(left.front())->title().get_text(), "Mine 0");
  EXPECT_EQ(rowsOf(false), left);
}

}  // namespace
}  // namespace kelvara::testing
