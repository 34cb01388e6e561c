// What an accessibility client reads of the whole program right after a start in which
// popovers were made and went away: every object it holds, and every object it finds anew,
// answers (role, name, states, parent, place, children) without a critical.
#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <set>
#include <vector>

#include "app/features/history/history_screen.h"
#include "app/features/tasks/add_task_bar.h"
#include "app/features/tasks/task_list_screen.h"
#include "app/features/tasks/task_tile.h"
#include "app/features/timer/timer_screen.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/plugin_test_env.h"
#include "tests/support/real_input/real_input.h"

namespace kelvara::testing {
namespace {

// The objects a client has read, each kept referenced as a client's cache keeps them.
class AccessibleReader {
 public:
  ~AccessibleReader() {
    for (AtkObject* object : _kept) g_object_unref(object);
  }

  // Reads `object` and everything below it; objects read before are read again.
  void readTree(AtkObject* object) {
    std::set<AtkObject*> seen;
    readBelow(object, seen);
  }
  // Reads every object read so far again, those whose widgets have gone too.
  void readKept() {
    for (AtkObject* object : std::vector<AtkObject*>(_kept)) read(object);
  }
  size_t keptCount() const { return _kept.size(); }

 private:
  void readBelow(AtkObject* object, std::set<AtkObject*>& seen) {
    if (!seen.insert(object).second) return;
    if (_known.insert(object).second) _kept.push_back(ATK_OBJECT(g_object_ref(object)));
    read(object);
    const int children = atk_object_get_n_accessible_children(object);
    for (int i = 0; i < children; ++i) {
      AtkObject* child = atk_object_ref_accessible_child(object, i);
      if (!child) continue;
      readBelow(child, seen);
      g_object_unref(child);
    }
  }

  static void read(AtkObject* object) {
    const AtkRole role = atk_object_get_role(object);
    atk_object_get_name(object);
    atk_object_get_description(object);
    AtkStateSet* states = atk_object_ref_state_set(object);
    EXPECT_NE(states, nullptr) << "an object of role " << atk_role_get_name(role) << " has no state set";
    if (states) {
      atk_state_set_contains_state(states, ATK_STATE_DEFUNCT);
      g_object_unref(states);
    }
    atk_object_get_parent(object);
    atk_object_get_index_in_parent(object);
    if (AtkRelationSet* relations = atk_object_ref_relation_set(object)) g_object_unref(relations);
    atk_attribute_set_free(atk_object_get_attributes(object));
  }

  std::set<AtkObject*> _known;
  std::vector<AtkObject*> _kept;
};

class AccessibleTreeTest : public ShellTest {
 protected:
  KelvaraApp& startWithRealPages() {
    MainShellOptions options;
    options.makePage = [](ScreenContext& context, int index) -> std::unique_ptr<Gtk::Widget> {
      if (index == 0) return std::make_unique<TaskListScreen>(context);
      if (index == 1) return std::make_unique<TimerScreen>(context);
      return std::make_unique<HistoryScreen>(context);
    };
    KelvaraApp& started = app(std::move(options));
    settle();
    return started;
  }
  static TaskListScreen* findTodoScreen(GtkWidget* widget) {
    if (auto* screen = dynamic_cast<TaskListScreen*>(Glib::wrap(widget))) return screen;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    TaskListScreen* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child && !found; child = child->next) found = findTodoScreen(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
  }
  void pump() {
    for (int i = 0; i < 3; ++i) {
      settle();
      gdk_display_sync(gdk_display_get_default());
    }
  }

  // Opens each tile's menu and closes it again, and types into the add bar, with the real
  // pointer and keys.
  void makePopovers(RealInput& input) {
    TaskListScreen* screen = findTodoScreen(GTK_WIDGET(window));
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->tiles().empty());
    for (TaskTile* tile : screen->tiles()) {
      input.click(tile->menuButton());
      ASSERT_TRUE(waitFor([&] { return tile->menu() && tile->menu()->get_mapped(); }));
      input.key("Escape");
      ASSERT_TRUE(waitFor([&] { return !tile->menu()->get_mapped(); }));
    }
    // The add bar's field, typed into and left again.
    input.click(screen->addBar().field());
    input.type("x");
    input.key("BackSpace");
    input.key("Tab");
    pump();
  }
};

TEST_F(AccessibleTreeTest, TheWholeTreeAnswersRightAfterARestartInWhichPopoversCameAndWent) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest";
  for (const char* title : {"#work Write report", "#home Water the plants", "Call Ann"}) await(tasks().create(title));
  RealInput input([this] { pump(); });
  AccessibleReader client;

  startWithRealPages();
  makePopovers(input);
  client.readTree(atk_get_root());
  client.readTree(gtk_widget_get_accessible(GTK_WIDGET(window)));

  // The restart: the program goes and comes back over the same file, the client still holding
  // what it read of the first run.
  dropApp();
  restart();
  startWithRealPages();
  client.readKept();
  makePopovers(input);
  // The tiles and their menus go with the todos.
  for (const auto& row : await(tasks().getAllActive())) await(tasks().deleteTask(row.id));
  pump();
  client.readKept();
  client.readTree(atk_get_root());
  client.readTree(gtk_widget_get_accessible(GTK_WIDGET(window)));
  client.readKept();
  EXPECT_GT(client.keptCount(), 50u) << "the walk reached the program's widgets";
}

}  // namespace
}  // namespace kelvara::testing
