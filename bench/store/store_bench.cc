// Opening the store, and the reads the screens make, over a long history:
// the shared benchmark history (bench/store/history_fill.h).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/base/run_loop.h"
#include "app/data/local/app_database.h"
#include "app/data/local/pomodoro_dao.h"
#include "app/data/local/session_attribution_dao.h"
#include "app/data/local/task_dao.h"
#include "bench/store/history_fill.h"

namespace kelvara {
namespace {

using namespace benchdata;

// The history database, made once for the whole run.
struct History {
  // Fields initialise in declaration order, so `dir` must stay above `path`, which is built from
  // it.
  std::string dir = makeTempDir();
  std::string path = dir + "/kelvara_db.sqlite";
  FixedClock clock;
  std::unique_ptr<AppDatabase> db;

  // The database is created in the body, after `path` exists, and filled once. The first benchmark
  // to call history() pays for the fill before its timed loop starts.
  History() {
    db = std::make_unique<AppDatabase>(path);
    fillHistory(*db);
  }
  // The database is closed before its files are removed. The folder goes last, because g_rmdir
  // removes only an empty folder.
  ~History() {
    db->close();
    removeDatabase(path);
    g_rmdir(dir.c_str());
  }
};

// A function-local static is built on the first call and torn down at process exit. All benchmarks
// share one filled database, and only the first caller pays for filling it.
History& history() {
  static History h;
  return h;
}

// Each iteration opens at a path that removeDatabase has just cleared. The timed part is therefore
// a first open plus one trivial statement.
void BM_OpenAndCreate(benchmark::State& state) {
  const std::string dir = makeTempDir();
  const std::string path = dir + "/kelvara_db.sqlite";
  for (auto _ : state) {
    {
      AppDatabase db(path);
      runUntilComplete(db.execute("SELECT 1"));
    }
    state.PauseTiming();
    removeDatabase(path);
    state.ResumeTiming();
  }
  g_rmdir(dir.c_str());
}
BENCHMARK(BM_OpenAndCreate)->Iterations(scaled(300, 1))->Unit(benchmark::kMillisecond);

// Opens a second connection to the filled file on each iteration, beside the one `h.db` keeps
// open.
void BM_OpenExistingHistory(benchmark::State& state) {
  History& h = history();
  for (auto _ : state) {
    AppDatabase db(h.path);
    runUntilComplete(db.execute("SELECT 1"));
  }
}
BENCHMARK(BM_OpenExistingHistory)->Iterations(scaled(300, 1))->Unit(benchmark::kMillisecond);

void BM_LiveTodos(benchmark::State& state) {
  History& h = history();
  TaskDao tasks(*h.db, h.clock);
  // Only the last iteration's row count survives, reported as a counter to show how much each read
  // returned.
  size_t rows = 0;
  for (auto _ : state) rows = runUntilComplete(tasks.getAllActive(std::nullopt)).size();
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LiveTodos)->Unit(benchmark::kMillisecond);

void BM_WatchedTodosFirstList(benchmark::State& state) {
  History& h = history();
  TaskDao tasks(*h.db, h.clock);
  size_t rows = 0;
  // Each iteration subscribes afresh and spins the default main context until the listener fires
  // once. The subscription is destroyed at the end of the iteration, before `delivered` and the
  // lambda capturing it go out of scope.
  for (auto _ : state) {
    bool delivered = false;
    auto subscription = tasks.watchAll(std::nullopt).listen([&](const std::vector<TaskRow>& list) {
      rows = list.size();
      delivered = true;
    });
    while (!delivered) g_main_context_iteration(nullptr, TRUE);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_WatchedTodosFirstList)->Unit(benchmark::kMillisecond);

void BM_CompletedTodosInAWeek(benchmark::State& state) {
  History& h = history();
  TaskDao tasks(*h.db, h.clock);
  size_t rows = 0;
  for (auto _ : state) {
    // The window is the seven days ending at the fixed clock's `kNow`, so results do not drift
    // with the real date.
    rows = runUntilComplete(tasks.getCompletedByDateRange(kNow - std::chrono::days(7), kNow, std::nullopt)).size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_CompletedTodosInAWeek)->Unit(benchmark::kMillisecond);

// Completed work sessions over a range of days (a week, a month, a year).
void BM_CompletedWorkInRange(benchmark::State& state) {
  History& h = history();
  PomodoroDao sessions(*h.db, h.clock);
  // Computed once, outside the timed loop. With Arg(31), `from` is `kNow` minus 31 days.
  const Instant from = kNow - std::chrono::days(state.range(0));
  size_t rows = 0;
  for (auto _ : state) rows = runUntilComplete(sessions.getCompletedWorkByDateRange(from, kNow, std::nullopt)).size();
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_CompletedWorkInRange)->Arg(7)->Arg(31)->Arg(365)->Unit(benchmark::kMillisecond);

void BM_CompletedWorkToday(benchmark::State& state) {
  History& h = history();
  PomodoroDao sessions(*h.db, h.clock);
  for (auto _ : state) benchmark::DoNotOptimize(runUntilComplete(sessions.countCompletedWorkToday(std::nullopt)));
}
BENCHMARK(BM_CompletedWorkToday)->Unit(benchmark::kMicrosecond);

void BM_CompletedWorkOverall(benchmark::State& state) {
  History& h = history();
  PomodoroDao sessions(*h.db, h.clock);
  for (auto _ : state) benchmark::DoNotOptimize(runUntilComplete(sessions.countCompletedWork(std::nullopt)));
}
BENCHMARK(BM_CompletedWorkOverall)->Unit(benchmark::kMillisecond);

// The attributions of the sessions that a week's (or a month's) history shows.
void BM_AttributionsForSessions(benchmark::State& state) {
  History& h = history();
  PomodoroDao sessions(*h.db, h.clock);
  SessionAttributionDao links(*h.db, h.clock);
  // The session ids are gathered before timing starts, so only getForSessions is measured. The
  // "sessions" counter shows how many ids each lookup passed.
  std::vector<std::string> ids;
  for (const auto& s : runUntilComplete(
           sessions.getCompletedWorkByDateRange(kNow - std::chrono::days(state.range(0)), kNow, std::nullopt))) {
    ids.push_back(s.id);
  }
  size_t rows = 0;
  for (auto _ : state) rows = runUntilComplete(links.getForSessions(ids)).size();
  state.counters["sessions"] = static_cast<double>(ids.size());
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_AttributionsForSessions)->Arg(7)->Arg(31)->Unit(benchmark::kMillisecond);

void BM_TodoById(benchmark::State& state) {
  History& h = history();
  TaskDao tasks(*h.db, h.clock);
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(runUntilComplete(tasks.getById("todo-" + std::to_string(i++ % kTodos))));
}
BENCHMARK(BM_TodoById)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvara

BENCHMARK_MAIN();
