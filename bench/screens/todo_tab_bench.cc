// The todo tab rebuilt for a delivered list of 1,000 top-level todos with 3 sub-todos each,
// against 4,000 plain label rows added to a Gtk::ListBox in the same run and the same window.
// Each is timed from the change to the end of the first frame painted after it that shows it.
// Target: the tab's build from an empty list takes under 3 times as long as the list box. Also
// shown: the tab after one todo on screen changed (what completing or renaming one does), and
// a jump from the top of the long list to its end (the tab makes a todo's row when it comes
// near the visible part of the list).
// Then K todos arriving into a shown list (K = 1,000, 5,000, 10,000): in pages of 1,000 rows, as
// a pull applies them, and in one change, as another program's write: each beside the build of
// the same final list from an empty tab (target: 1.2 times at most), and how it grows from 1,000
// to 10,000 (target: 12 times at most, i.e. linear; each run takes every size, and the growth is
// the median of the runs' own ratios). The longest page is what one page holds the
// main loop (target: 100 ms at most). Each page is painted before the next comes, and a frame
// starts a frame clock's interval after the one before at the soonest, so the pages' sum is about
// their number times that interval at least: it is printed beside them.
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
#include <map>
#include <memory>
#include <string>
#include <utility>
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

// What a page of the pull or another program's write brings: `count` rows in the order they
// are stored (the pull's stamp order), every fourth a sub-todo of the todo two rows before it,
// their places in the list scattered among each other and among the `shown` todos already there.
std::vector<TaskRow> arrivingRows(int count, Instant now) {
  const DateTime today = DateTime::localMidnightOf(now);
  std::vector<TaskRow> rows;
  rows.reserve(count);
  uint64_t scatter = 88172645463325252ull;  // xorshift: the same places every run
  auto next = [&scatter] {
    scatter ^= scatter << 13;
    scatter ^= scatter >> 7;
    scatter ^= scatter << 17;
    return scatter;
  };
  for (int i = 0; i < count; ++i) {
    TaskRow todo;
    todo.id = "arrived-" + std::to_string(i);
    todo.title = "Arrived todo " + std::to_string(i) + " from another device";
    todo.sortOrder = static_cast<int64_t>(next() % 100000000);
    todo.createdAt = todo.updatedAt = now - std::chrono::minutes(i);
    if (i % 4 == 3) {
      todo.parentId = "arrived-" + std::to_string(i - 2);
      todo.isCompleted = i % 8 == 3;
    } else {
      todo.isPinned = i % 37 == 0;
      if (i % 3 == 0) todo.tags = "work";
      if (i % 5 == 0) {
        todo.dueDate = dateText(today.plusDays(i % 20 - 4));
      } else if (i % 5 == 1) {
        todo.dueDate = dateText(today.plusDays(i % 3));
        todo.dueTime = 17 * 60;
      }
      if (i % 6 == 0) todo.reminderAt = now + std::chrono::hours(i % 30);
      if (i % 2 == 0) todo.estimatedPomodoros = i % 4 + 1;
    }
    rows.push_back(todo);
  }
  return rows;
}

// The todos on screen before anything arrives.
std::vector<TaskRow> shownRows(Instant now) {
  std::vector<TaskRow> rows;
  for (int i = 0; i < 50; ++i) {
    TaskRow todo;
    todo.id = "shown-" + std::to_string(i);
    todo.title = "Shown todo " + std::to_string(i);
    todo.sortOrder = i * 2000000;
    todo.createdAt = todo.updatedAt = now - std::chrono::hours(i);
    rows.push_back(todo);
  }
  return rows;
}

// As the store lists them: pinned first, then by sort order, the newest first.
std::vector<TaskRow> inStoreOrder(std::vector<TaskRow> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const TaskRow& a, const TaskRow& b) {
    if (a.isPinned != b.isPinned) return a.isPinned;
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    return a.createdAt > b.createdAt;
  });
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
    Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), theme);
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
  // The store delivers `rows`, handed over as its query hands its fresh result (copied here
  // before the clock starts, not by the stream).
  double delivered(const std::vector<TaskRow>& rows, const std::function<bool()>& shown) {
    std::vector<TaskRow> fresh = rows;
    return timed([&] { list.handOver(std::move(fresh)); }, shown);
  }
  void deliver(const std::vector<TaskRow>& rows, const std::function<bool()>& shown) { delivered(rows, shown); }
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
    const double tab = w.delivered(full, [&] {
      const TaskGroups& groups = w.container->read(taskGroupsProvider);
      return !groups.current.empty() && w.tab->tile(groups.current.front().id) != nullptr;
    });
    // The first todo on screen is renamed.
    const std::string changedId = w.tab->tiles().front()->todo().id;
    std::vector<TaskRow> changed = full;
    for (TaskRow& row : changed) {
      if (row.id == changedId) row.title = renamed;
    }
    const double one = w.delivered(changed, [&] {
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

constexpr int kPageRows = 1000;  // a page of the pull

struct Arrivals {
  // fromEmptyEach: each page's list built from an empty tab, summed.
  std::vector<double> paged, oneChange, fromEmpty, fromEmptyEach;
  double longestPage = 0;
  // Each page is painted before the next comes, and a frame starts the frame clock's interval
  // after the one before at the soonest: the pages' sum is about `pages` intervals at least.
  size_t pages = 0;
  double frameInterval = 0;
};
std::map<int, Arrivals> arrivals;

// The tab shows `groups`: both section titles count its todos, the first todo has its tile.
bool showsGroups(Window& w) {
  const TaskGroups& groups = w.container->read(taskGroupsProvider);
  auto counted = [&](bool future, const std::vector<TaskRow>& todos) {
    Gtk::Label* title = w.tab->sectionTitle(future);
    if (todos.empty()) return title == nullptr;
    return title && title->get_text().raw().find("(" + std::to_string(todos.size()) + ")") != std::string::npos;
  };
  const std::vector<TaskRow>& first = groups.current.empty() ? groups.future : groups.current;
  return counted(false, groups.current) && counted(true, groups.future) &&
         (first.empty() || w.tab->tile(first.front().id) != nullptr);
}

// One size's todos arriving into the shown tab: the lists the store gives after each page (the
// last is the final list), and what was measured.
struct Arrival {
  Arrival(Window& window, int todos) : count(todos), w(window) {
    const Instant now = std::chrono::time_point_cast<Micros>(std::chrono::system_clock::now());
    const std::vector<TaskRow> shown = shownRows(now);
    const std::vector<TaskRow> arriving = arrivingRows(count, now);
    for (int end = kPageRows;; end += kPageRows) {
      std::vector<TaskRow> listed = shown;
      listed.insert(listed.end(), arriving.begin(), arriving.begin() + std::min(end, count));
      pages.push_back(inStoreOrder(std::move(listed)));
      if (end >= count) break;
    }
    before = inStoreOrder(shown);
    figures.pages = pages.size();
    gint64 interval = 0, presented = 0;
    gdk_frame_clock_get_refresh_info(gtk_widget_get_frame_clock(GTK_WIDGET(w.window.gobj())), 0, &interval,
                                     &presented);
    figures.frameInterval = static_cast<double>(interval) / 1e6;
  }

  // The pages onto the todos shown before, the final list in one change onto them, the final
  // list from an empty tab, and each page's list from an empty tab.
  void runOnce() {
    auto shows = [this] { return showsGroups(w); };
    auto empty = [this] { return w.tab->tiles().empty(); };
    const std::vector<TaskRow>& final = pages.back();
    w.deliver({}, empty);
    w.deliver(before, shows);
    double paged = 0;
    for (const std::vector<TaskRow>& page : pages) {
      const double one = w.delivered(page, shows);
      figures.longestPage = std::max(figures.longestPage, one);
      paged += one;
    }

    w.deliver({}, empty);
    w.deliver(before, shows);
    const double oneChange = w.delivered(final, shows);

    w.deliver({}, empty);
    const double fromEmpty = w.delivered(final, shows);

    double fromEmptyEach = 0;
    for (const std::vector<TaskRow>& page : pages) {
      w.deliver({}, empty);
      fromEmptyEach += w.delivered(page, shows);
    }
    w.deliver({}, empty);
    drainMainLoop();  // nothing of this size's lists is left to do when the next size starts

    figures.paged.push_back(paged);
    figures.fromEmptyEach.push_back(fromEmptyEach);
    figures.oneChange.push_back(oneChange);
    figures.fromEmpty.push_back(fromEmpty);
  }

  const int count;
  Window& w;
  std::vector<std::vector<TaskRow>> pages;
  std::vector<TaskRow> before;
  Arrivals figures;
};

// Each run takes every size in turn, in one tab (as the program has one), the order reversed
// every other run: the growth from 1,000 to 10,000 is then taken within each run, so that a spell
// of a few seconds when this machine runs slower falls on both sizes of a run or on neither. The
// time reported is the sizes' pages summed.
void BM_TodosArriveIntoAShownList(benchmark::State& state, const std::vector<int>& sizes) {
  Window w;
  std::vector<std::unique_ptr<Arrival>> runs;
  for (int count : sizes) runs.push_back(std::make_unique<Arrival>(w, count));
  bool reversed = false;
  for (auto _ : state) {
    double paged = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
      Arrival& run = *runs[reversed ? runs.size() - 1 - i : i];
      run.runOnce();
      paged += run.figures.paged.back();
      const std::string size = "_" + std::to_string(run.count);
      state.counters["paged_ms" + size] = run.figures.paged.back() * 1e3;
      state.counters["one_change_ms" + size] = run.figures.oneChange.back() * 1e3;
      state.counters["from_empty_ms" + size] = run.figures.fromEmpty.back() * 1e3;
    }
    reversed = !reversed;
    state.SetIterationTime(paged);
  }
  // Added to what earlier repetitions measured, run by run.
  for (auto& run : runs) {
    Arrivals& all = arrivals[run->count];
    const Arrivals& now = run->figures;
    for (auto [to, from] : {std::pair{&all.paged, &now.paged}, std::pair{&all.oneChange, &now.oneChange},
                            std::pair{&all.fromEmpty, &now.fromEmpty},
                            std::pair{&all.fromEmptyEach, &now.fromEmptyEach}}) {
      to->insert(to->end(), from->begin(), from->end());
    }
    all.longestPage = std::max(all.longestPage, now.longestPage);
    all.pages = now.pages;
    all.frameInterval = now.frameInterval;
  }
}

void printArrivals() {
  if (arrivals.empty()) return;
  std::printf("\n%-52s %10s %8s\n", "K todos arrive into a shown list (medians)", "ms", "ratio");
  for (const auto& [count, figures] : arrivals) {
    const double scratch = median(figures.fromEmpty) * 1e3;
    if (scratch <= 0) continue;
    const double paged = median(figures.paged) * 1e3, one = median(figures.oneChange) * 1e3;
    std::printf("%-52s %10.1f %8s\n", ("K = " + std::to_string(count) + ", the same list built from empty").c_str(),
                scratch, "1.00");
    std::printf("%-52s %10.1f %8.2f\n", ("K = " + std::to_string(count) + ", in pages of 1,000").c_str(), paged,
                paged / scratch);
    const double each = median(figures.fromEmptyEach) * 1e3;
    if (each > 0) {
      std::printf("%-52s %10.1f %8.2f\n", ("K = " + std::to_string(count) + ", in pages / each page's list from empty").c_str(),
                  each, paged / each);
    }
    std::printf("%-52s %10.1f %8.2f\n", ("K = " + std::to_string(count) + ", in one change").c_str(), one,
                one / scratch);
    std::printf("%-52s %10.1f\n", ("K = " + std::to_string(count) + ", the longest page").c_str(),
                figures.longestPage * 1e3);
    const double frames = figures.frameInterval * 1e3 * static_cast<double>(figures.pages);
    std::printf("%-52s %10.1f %8.2f\n",
                ("K = " + std::to_string(count) + ", " + std::to_string(figures.pages) +
                 (figures.pages == 1 ? " page at a frame" : " pages at a frame each")).c_str(),
                frames, frames / scratch);
  }
  std::printf("%-52s %10s %8s\n", "target (against the build from empty)", "", "<= 1.20");
  std::printf("%-52s\n", "(pages: their sum against the final list, then against each page's list)");
  std::printf("%-52s\n", "(each page is painted before the next comes, and a frame starts the frame");
  std::printf("%-52s\n", " clock's interval after the one before at the soonest: pages at a frame");
  std::printf("%-52s\n", " each are about the least their sum can be)");
  const auto small = arrivals.find(1000), large = arrivals.find(10000);
  if (small == arrivals.end() || large == arrivals.end()) return;
  // The median of each run's own ratio (every run took both sizes).
  auto growth = [](const std::vector<double>& big, const std::vector<double>& little) {
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(big.size(), little.size()); ++i) {
      if (little[i] > 0) ratios.push_back(big[i] / little[i]);
    }
    return median(ratios);
  };
  std::printf("%-52s %10s %8.2f\n", "10,000 / 1,000, in pages", "", growth(large->second.paged, small->second.paged));
  std::printf("%-52s %10s %8.2f\n", "10,000 / 1,000, in one change", "",
              growth(large->second.oneChange, small->second.oneChange));
  std::printf("%-52s %10s %8.2f\n", "10,000 / 1,000, built from empty", "",
              growth(large->second.fromEmpty, small->second.fromEmpty));
  std::printf("%-52s\n", "(each the median of the runs' own ratios: every run took both sizes)");
  std::printf("%-52s %10s %8s\n", "target (10,000 / 1,000)", "", "<= 12.00");
  std::printf("%-52s %10s %8s\n", "target (the longest page at 10,000)", "", "<= 100 ms");
}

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
  // The smoke run takes the smallest size only.
  std::vector<int> sizes{1000};
  if (!kelvara::benchdata::smokeRun()) sizes = {1000, 5000, 10000};
  benchmark::RegisterBenchmark("BM_TodosArriveIntoAShownList", kelvara::BM_TodosArriveIntoAShownList, sizes)
      ->Iterations(kelvara::benchdata::scaled(5, 1))
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  kelvara::printSummary();
  kelvara::printArrivals();
  benchmark::Shutdown();
  return 0;
}
