// The warehouse over the benchmark history: a load with its recomputation against the same
// store reads issued alone (target: at most 1.5 times), and the recomputation of a
// whole-history custom range in day grain against year grain on the same rows (the same).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/providers/provider_container.h"
#include "app/base/run_loop.h"
#include "app/base/time_providers.h"
#include "app/data/local/database_provider.h"
#include "app/data/repositories/reminder_scheduler.h"
#include "app/data/repositories/task_providers.h"
#include "app/features/history/core/custom_range_rules.h"
#include "app/features/history/core/history_buckets.h"
#include "app/features/history/core/history_load.h"
#include "app/features/history/core/history_rankings.h"
#include "app/features/history/core/history_reads.h"
#include "app/features/history/core/history_state.h"
#include "bench/store/history_fill.h"

namespace kelvara {
namespace {

using namespace benchdata;
using Clocked = std::chrono::steady_clock;

// Installed as the container's reminder scheduler so that opening and loading the store schedules
// and cancels nothing; both overrides do nothing.
class NoReminders final : public ReminderScheduler {
 public:
  void scheduleReminder(const std::string&, const std::string&, const std::vector<std::string>&, bool,
                        Instant) override {}
  void cancelReminder(const std::string&) override {}
};

// Records every read of a load, so the same reads can be issued again on their own.
class RecordingReads final : public HistoryReads {
 public:
  explicit RecordingReads(std::shared_ptr<HistoryReads> inner) : _inner(std::move(inner)) {}
  // Each read stores a replay closure holding the shared inner reads and its own arguments, then
  // forwards the call. The replay awaits the same query and passes its result to DoNotOptimize so
  // the work is not dropped.
  Task<std::vector<PomodoroSession>> completedWorkSessions(Instant from, Instant to) override {
    replay.push_back([inner = _inner, from, to]() -> Task<void> {
      benchmark::DoNotOptimize(co_await inner->completedWorkSessions(from, to));
    });
    return _inner->completedWorkSessions(from, to);
  }
  Task<std::vector<TaskRow>> completedTodos(Instant from, Instant to) override {
    replay.push_back([inner = _inner, from, to]() -> Task<void> {
      benchmark::DoNotOptimize(co_await inner->completedTodos(from, to));
    });
    return _inner->completedTodos(from, to);
  }
  // The lambda copies `ids` before the forwarded call moves them, so the replay keeps the full
  // list.
  Task<std::vector<SessionAttribution>> linksOfSessions(std::vector<std::string> ids) override {
    replay.push_back([inner = _inner, ids]() -> Task<void> {
      benchmark::DoNotOptimize(co_await inner->linksOfSessions(ids));
    });
    return _inner->linksOfSessions(std::move(ids));
  }
  Task<std::map<std::string, TaskRow>> todosWithIds(std::set<std::string> ids) override {
    replay.push_back([inner = _inner, ids]() -> Task<void> {
      benchmark::DoNotOptimize(co_await inner->todosWithIds(ids));
    });
    return _inner->todosWithIds(std::move(ids));
  }
  std::vector<std::function<Task<void>()>> replay;

 private:
  std::shared_ptr<HistoryReads> _inner;
};

struct Warehouse {
  std::string dir = makeTempDir();
  std::string path = dir + "/kelvara_db.sqlite";
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
  std::unique_ptr<ProviderContainer> container;

  // The store is filled and closed in its own scope before the container opens the same file.
  Warehouse() {
    {
      AppDatabase db(path);
      fillHistory(db);
      db.close();
    }
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        dbProviderAt(path), clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        reminderSchedulerProvider.overrideWithValue(std::shared_ptr<ReminderScheduler>(std::make_shared<NoReminders>()))});
  }
  // The container is disposed and the main loop drained before the file goes. The directory goes
  // last, since g_rmdir removes only an empty directory.
  ~Warehouse() {
    container->dispose();
    drainMainLoop();
    removeDatabase(path);
    g_rmdir(dir.c_str());
  }
};

// Built on first use by either benchmark and then shared by both, so the history is filled once
// per run.
Warehouse& warehouse() {
  static Warehouse w;
  return w;
}

// The custom day range over the whole history.
CustomRange wholeHistory(CustomGrain grain) {
  // From 1096 days (3 × 365 + 1) before kNow to kNow; both grains get these bounds and differ only
  // in grain.
  const CustomRange days = dayRangeOf(kNow - std::chrono::days(3 * 365 + 1), kNow);
  return {grain, days.from, days.to};
}

// Passed as benchmark arguments 0, 1 and 2 and cast back, so the order must match the ArgName
// "year0_all1_days2".
enum Period { kYear, kAll, kCustomDays };

// Loads `period` into a fresh warehouse state and recomputes, through `reads`.
void loadState(Period period, std::function<std::shared_ptr<HistoryReads>()> reads) {
  // A fresh state each call, so no rows from an earlier load carry over.
  HistoryState state(*warehouse().clock, std::move(reads), false);
  if (period == kCustomDays) {
    state.selectMode(RangeMode::custom);
    runUntilComplete(state.pickCustomRange(wholeHistory(CustomGrain::day)));
  } else {
    // selectMode starts the load; the default main context is iterated, blocking, until it ends.
    state.selectMode(period == kYear ? RangeMode::year : RangeMode::all);
    while (state.loading()) g_main_context_iteration(nullptr, TRUE);
  }
  benchmark::DoNotOptimize(state.buckets().size());
}

double secondsOf(const std::function<void()>& fn) {
  const auto start = Clocked::now();
  fn();
  return std::chrono::duration<double>(Clocked::now() - start).count();
}

void BM_LoadAgainstReadsAlone(benchmark::State& state) {
  Warehouse& w = warehouse();
  const auto period = static_cast<Period>(state.range(0));
  // One untimed load through the recording reads fills `replay`. The timed loads use fresh reads,
  // so the recording neither adds overhead nor grows.
  auto recording = std::make_shared<RecordingReads>(historyReadsFrom(*w.container));
  loadState(period, [&] { return recording; });
  double loadSeconds = 0;
  double readSeconds = 0;
  for (auto _ : state) {
    // The recorded reads run one after another, each to completion.
    const double reads = secondsOf([&] {
      for (auto& read : recording->replay) runUntilComplete(read());
    });
    const double load = secondsOf([&] { loadState(period, [&] { return historyReadsFrom(*w.container); }); });
    readSeconds += reads;
    loadSeconds += load;
    // Only the load is reported as iteration time; the reads feed the ratio.
    state.SetIterationTime(load);
  }
  state.counters["reads"] = static_cast<double>(recording->replay.size());
  // Sums over all iterations: 0.12 s of loads against 0.10 s of reads gives 1.2.
  state.counters["load/reads"] = loadSeconds / readSeconds;
}
BENCHMARK(BM_LoadAgainstReadsAlone)
    ->ArgName("year0_all1_days2")
    ->Arg(kYear)
    ->Arg(kAll)
    ->Arg(kCustomDays)
    ->Iterations(scaled(4, 1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same steps a custom-range recompute runs: buckets, then rankings over the current period,
// then daily averages of the buckets.
void recompute(const HistoryRows& rows, const CustomRange& range) {
  auto buckets = computePeriodBuckets(RangeMode::custom, range, rows, kNow);
  const InstantRange period = currentPeriodRange(RangeMode::custom, range, nullptr, kNow);
  benchmark::DoNotOptimize(computePeriodRankings(rows, period));
  benchmark::DoNotOptimize(dailyAverages(buckets, kNow));
}

void BM_RecomputeDayGrainAgainstYearGrain(benchmark::State& state) {
  Warehouse& w = warehouse();
  const CustomRange days = wholeHistory(CustomGrain::day);
  const CustomRange years = wholeHistory(CustomGrain::year);
  // Loaded once outside the loop for the day-grain query range, so both grains recompute exactly
  // the same rows.
  const HistoryRows rows =
      runUntilComplete(loadHistoryRows(historyReadsFrom(*w.container), queryRange(RangeMode::custom, days, kNow)));
  double daySeconds = 0;
  double yearSeconds = 0;
  for (auto _ : state) {
    // The day-grain run is the reported time; the year-grain run is only summed for the ratio.
    const double day = secondsOf([&] { recompute(rows, days); });
    yearSeconds += secondsOf([&] { recompute(rows, years); });
    daySeconds += day;
    state.SetIterationTime(day);
  }
  state.counters["sessions"] = static_cast<double>(rows.workSessions.size());
  state.counters["buckets"] = static_cast<double>(days.bucketCount());
  // For example, 0.030 s summed for day grain against 0.025 s for year grain gives 1.2.
  state.counters["day/year"] = daySeconds / yearSeconds;
}
BENCHMARK(BM_RecomputeDayGrainAgainstYearGrain)->Iterations(scaled(8, 1))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvara

BENCHMARK_MAIN();
