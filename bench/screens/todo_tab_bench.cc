// The todo tab rebuilt for a delivered list of 1,000 top-level todos with 3 sub-todos each,
// against 4,000 plain label rows added to a Gtk::ListBox in the same run and the same window.
// Each is timed from the change to the end of the first frame painted after it that shows it.
// Target: the tab's build from an empty list takes under 3 times as long as the list box. Also
// shown: the tab after one todo on screen changed (what completing or renaming one does), and
// a jump from the top of the long list to its end (the tab makes a todo's row when it comes
// near the visible part of the list).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/providers/provider_container.h"
#include "app/base/run_loop.h"
#include "app/base/time_providers.h"
#include "app/core/app_theme.h"
#include "app/core/theme_css.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/navigator.h"
#include "app/core/ui/screen_context.h"
#include "app/data/local/database_provider.h"
#include "app/data/repositories/task_list_providers.h"
#include "app/features/tasks/task_groups_provider.h"
#include "app/features/tasks/task_list_screen.h"
#include "app/features/tasks/task_tile.h"
#include "bench/bench_scale.h"
#include "engine/project.h"
#include "engine/view.h"
#include "tests/support/provider_manual_stream.h"

namespace kelvara {
namespace {

using Clocked = std::chrono::steady_clock;
const int kTopLevel = benchdata::scaled(1000, 20);
constexpr int kSubTodosEach = 3;
const int kPlainRows = kTopLevel * (1 + kSubTodosEach);

std::string dateText(const DateTime& day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(day.year()), static_cast<int>(day.month()),
                static_cast<int>(day.day()));
  return text;
}

// A list as the store delivers it: pinned first, then by sort order; every todo with three
// sub-todos (one completed), and a mix of tags, deadlines (overdue, today, later, none),
// reminders and estimates.
std::vector<TaskRow> longList(Instant now) {
  const DateTime today = DateTime::localMidnightOf(now);
  std::vector<TaskRow> rows;
  rows.reserve(kPlainRows);
  for (int i = 0; i < kTopLevel; ++i) {
    TaskRow todo;
    todo.id = "todo-" + std::to_string(i);
    todo.title = "Todo number " + std::to_string(i) + " with a title of some length";
    todo.isPinned = i < kTopLevel / 10;
    todo.sortOrder = i * 1000;
    todo.createdAt = todo.updatedAt = now - std::chrono::hours(i);
    if (i % 3 == 0) todo.tags = "work,home";
    if (i % 4 == 0) {
      todo.dueDate = dateText(today.plusDays(i % 14 - 3));
    } else if (i % 4 == 1) {
      todo.dueDate = dateText(today.plusDays(i % 5));
      todo.dueTime = 9 * 60 + 30;
    }
    if (i % 5 == 0) todo.reminderAt = now + std::chrono::hours(i % 48);
    if (i % 2 == 0) todo.estimatedPomodoros = i % 6 + 1;
    todo.completedPomodoros = i % 3;
    if (i % 7 == 0) todo.seriesId = "series-" + std::to_string(i);
    rows.push_back(todo);
  }
  for (int i = 0; i < kTopLevel; ++i) {
    for (int k = 0; k < kSubTodosEach; ++k) {
      TaskRow sub;
      sub.id = "sub-" + std::to_string(i) + "-" + std::to_string(k);
      sub.title = "Step " + std::to_string(k + 1) + " of todo " + std::to_string(i);
      sub.parentId = "todo-" + std::to_string(i);
      sub.sortOrder = k * 1000;
      sub.createdAt = sub.updatedAt = now;
      sub.isCompleted = k == 0;
      sub.completedPomodoros = k;
      rows.push_back(sub);
    }
  }
  return rows;
}

// The program's window with the tab mounted, as the main shell has it, over a store whose
// todo list the benchmark delivers by hand.
struct Window {
  std::filesystem::path dir;
  testing::ManualStream<std::vector<TaskRow>> list;
  std::unique_ptr<ProviderContainer> container;
  Glib::RefPtr<Gtk::CssProvider> theme = Gtk::CssProvider::create();
  Gtk::Window window;
  engine::View* view = nullptr;
  Navigator navigator;
  std::unique_ptr<MessageBar> messageBar;
  std::unique_ptr<ScreenContext> context;
  std::unique_ptr<TaskListScreen> tab;
  Gtk::Box empty;

  Window() {
    char pattern[] = "/tmp/kelvara-todo-tab-XXXXXX";
    dir = g_mkdtemp(pattern);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        dbProviderAt((dir / "kelvara_db.sqlite").string()),
        taskListProvider.overrideWith([this](Ref&) { return list.stream(); })});
    theme->load_from_data(buildThemeCss(buildAppTheme(Brightness::light)));
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), theme,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    window.set_default_size(360, 700);
    view = &engine::View::create(engine::Project{});
    gtk_container_add(GTK_CONTAINER(window.gobj()), view->widget());
    navigator.setBase(empty);
    view->setRoot(GTK_WIDGET(navigator.widget().gobj()));
    messageBar = std::make_unique<MessageBar>(*container->read(schedulerProvider));
    gtk_overlay_add_overlay(view->overlay(), GTK_WIDGET(messageBar->widget().gobj()));
    context = std::make_unique<ScreenContext>(*container, *view, navigator, *messageBar);
    window.show_all();
    tab = std::make_unique<TaskListScreen>(*context);
    mount(*tab);
    deliver({}, [this] { return tab->state() == "data"; });
  }
  ~Window() {
    navigator.setBase(empty);
    tab.reset();
    context.reset();
    container->dispose();
    drainMainLoop();
    std::filesystem::remove_all(dir);
  }

  void mount(Gtk::Widget& page) {
    navigator.setBase(page);
    page.show_all();
  }
  // Runs the main loop until `done` holds and a frame has been painted after that.
  void untilPainted(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
    bool painted = false;
    view->afterNextFrame([&painted] { painted = true; });
    while (!painted) g_main_context_iteration(nullptr, TRUE);
  }
  // Seconds from the change to the frame that shows it.
  double timed(const std::function<void()>& change, const std::function<bool()>& shown) {
    const auto start = Clocked::now();
    change();
    untilPainted(shown);
    return std::chrono::duration<double>(Clocked::now() - start).count();
  }
  void deliver(std::vector<TaskRow> rows, const std::function<bool()>& shown) {
    timed([&] { list.emit(rows); }, shown);
  }
};

struct Samples {
  std::vector<double> fromEmpty, oneChanged, toTheEnd, listBox;
};
Samples samples;

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_TodoTabAgainstListBox(benchmark::State& state) {
  Window w;
  const Instant now = std::chrono::time_point_cast<Micros>(std::chrono::system_clock::now());
  const std::vector<TaskRow> full = longList(now);
  const std::string renamed = "A todo renamed while the list is long";
  auto shows = [&](const std::string& id) { return [&w, id] { return w.tab->tile(id) != nullptr; }; };
  Glib::RefPtr<Gtk::Adjustment> scroll = w.tab->scroller().get_vadjustment();
  for (auto _ : state) {
    w.deliver({}, [&] { return w.tab->tiles().empty(); });
    // Shown: the first todo of the list is on screen (with the rows below it, as far as the
    // window reaches: they are made in the same turn).
    const double tab = w.timed([&] { w.list.emit(full); }, [&] {
      const TaskGroups& groups = w.container->read(taskGroupsProvider);
      return !groups.current.empty() && w.tab->tile(groups.current.front().id) != nullptr;
    });
    // The first todo on screen is renamed.
    const std::string changedId = w.tab->tiles().front()->todo().id;
    std::vector<TaskRow> changed = full;
    for (TaskRow& row : changed) {
      if (row.id == changedId) row.title = renamed;
    }
    const double one = w.timed([&] { w.list.emit(changed); }, [&] {
      TaskTile* tile = w.tab->tile(changedId);
      return tile && tile->title().get_text().find(renamed) != Glib::ustring::npos;  // after its tags
    });
    const TaskGroups& groups = w.container->read(taskGroupsProvider);
    const std::string lastId = (groups.future.empty() ? groups.current : groups.future).back().id;
    const double end = w.timed([&] { scroll->set_value(scroll->get_upper() - scroll->get_page_size()); },
                               shows(lastId));
    scroll->set_value(0);

    // The same number of plain rows, built in the same window in place of the tab (emptied
    // first, so that taking it off the window costs nothing here).
    w.deliver({}, [&] { return w.tab->tiles().empty(); });
    auto scroll = std::make_unique<Gtk::ScrolledWindow>();
    std::unique_ptr<Gtk::ListBox> box;
    std::vector<std::unique_ptr<Gtk::Label>> labels;
    const double plain = w.timed(
        [&] {
          box = std::make_unique<Gtk::ListBox>();
          box->set_selection_mode(Gtk::SELECTION_NONE);
          for (int i = 0; i < kPlainRows; ++i) {
            labels.push_back(std::make_unique<Gtk::Label>("Plain row number " + std::to_string(i)));
            labels.back()->set_xalign(0);
            box->append(*labels.back());
          }
          scroll->add(*box);
          w.mount(*scroll);
        },
        [] { return true; });
    w.mount(*w.tab);
    w.untilPainted([] { return true; });
    labels.clear();
    box.reset();
    scroll.reset();

    samples.fromEmpty.push_back(tab);
    samples.oneChanged.push_back(one);
    samples.toTheEnd.push_back(end);
    samples.listBox.push_back(plain);
    state.SetIterationTime(tab);
    state.counters["tab_ms"] = tab * 1e3;
    state.counters["one_changed_ms"] = one * 1e3;
    state.counters["to_the_end_ms"] = end * 1e3;
    state.counters["list_box_ms"] = plain * 1e3;
  }
}
BENCHMARK(BM_TodoTabAgainstListBox)->Iterations(benchdata::scaled(5, 1))->UseManualTime()->Unit(benchmark::kMillisecond);

void printSummary() {
  const double tab = median(samples.fromEmpty) * 1e3;
  const double one = median(samples.oneChanged) * 1e3;
  const double end = median(samples.toTheEnd) * 1e3;
  const double plain = median(samples.listBox) * 1e3;
  if (plain <= 0) return;
  std::printf("\n%-52s %10s %8s\n", "to the painted frame (medians)", "ms", "ratio");
  std::printf("%-52s %10.1f %8s\n", "Gtk::ListBox, 4,000 plain label rows", plain, "1.00");
  std::printf("%-52s %10.1f %8.2f\n", "todo tab, 1,000 todos x 3 sub-todos, from empty", tab, tab / plain);
  std::printf("%-52s %10.1f %8.2f\n", "todo tab, the same list with one todo changed", one, one / plain);
  std::printf("%-52s %10.1f %8.2f\n", "todo tab, a jump from the top to the end", end, end / plain);
  std::printf("%-52s %10s %8s\n", "target (from empty)", "", "< 3.00");
  std::printf("%-52s %10s %8s\n", "", "", tab / plain < 3 ? "met" : "missed");
}

}  // namespace
}  // namespace kelvara

int main(int argc, char** argv) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "todo tab benchmark: no display (bench/screens/todo_tab.sh gives it one)\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  kelvara::printSummary();
  benchmark::Shutdown();
  return 0;
}
