// How often the main loop wakes up over a minute with the timer engine idle and with a work
// period running. The goal: nothing at all while idle, and the 1 Hz tick and nothing else
// while running. Wakeups are the main context's blocking polls that returned (a poll with a
// zero timeout only checks and is not counted). KELVARA_BENCH_SECONDS shortens the minute.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/base/providers/provider_container.h"
#include "app/base/run_loop.h"
#include "app/data/local/database_provider.h"
#include "app/features/timer/timer_providers.h"

namespace kelvara {
namespace {

GPollFunc gSystemPoll = nullptr;
int64_t gWakeups = 0;

gint countingPoll(GPollFD* fds, guint count, gint timeout) {
  const gint result = gSystemPoll(fds, count, timeout);
  if (timeout != 0) ++gWakeups;
  return result;
}

class SilentBell final : public BellPlayer {
 public:
  Task<void> playBell(std::string) override { return readyTask(); }
};

class SilentNotifier final : public DesktopNotifier {
 public:
  Task<void> notify(std::string, std::string) override { return readyTask(); }
};

int measuredSeconds() {
  const char* text = std::getenv("KELVARA_BENCH_SECONDS");
  const int seconds = text ? std::atoi(text) : 60;
  return seconds > 0 ? seconds : 60;
}

// Runs the default main context for `millis`.
void runFor(guint millis) {
  bool done = false;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, millis,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &done, nullptr);
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

// Wakeups of the default main context over `seconds`, beyond the one that ends the span.
// A second before it lets the work left from the set-up come back first.
int64_t wakeupsOver(int seconds) {
  runFor(1000);
  bool done = false;
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(seconds) * 1000,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &done, nullptr);
  gWakeups = 0;
  while (!done) g_main_context_iteration(nullptr, TRUE);
  return gWakeups - 1;
}

// A program's container over a fresh database file, the engine made and restored.
struct Program {
  std::string dir;
  std::unique_ptr<ProviderContainer> container;

  Program() {
    gchar* path = g_dir_make_tmp("kelvara-timer-bench-XXXXXX", nullptr);
    dir = path;
    g_free(path);
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        dbProviderAt(dir + "/kelvara_db.sqlite"),
        bellPlayerProvider.overrideWithValue(std::make_shared<SilentBell>()),
        desktopNotifierProvider.overrideWithValue(std::make_shared<SilentNotifier>())});
    container->notifier(timerProvider);
    // Let the restore and the settings load come back.
    for (int i = 0; i < 20; ++i) {
      runUntilComplete(container->read(dbProvider)->run([](Connection&) {}));
      drainMainLoop();
    }
  }
  ~Program() {
    container->dispose();
    drainMainLoop();
    g_unlink((dir + "/kelvara_db.sqlite").c_str());
    g_unlink((dir + "/kelvara_db.sqlite-journal").c_str());
    g_rmdir(dir.c_str());
  }
};

void report(benchmark::State& state, int64_t wakeups, int seconds) {
  state.counters["wakeups_per_minute"] = static_cast<double>(wakeups) * 60.0 / seconds;
}

void BM_IdleTimer(benchmark::State& state) {
  const int seconds = measuredSeconds();
  for (auto _ : state) {
    Program program;
    report(state, wakeupsOver(seconds), seconds);
  }
}

void BM_RunningTimer(benchmark::State& state) {
  const int seconds = measuredSeconds();
  for (auto _ : state) {
    Program program;
    runUntilComplete(program.container->notifier(timerProvider).start());
    report(state, wakeupsOver(seconds), seconds);
  }
}

BENCHMARK(BM_IdleTimer)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RunningTimer)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kelvara

int main(int argc, char** argv) {
  kelvara::gSystemPoll = g_main_context_get_poll_func(nullptr);
  g_main_context_set_poll_func(nullptr, kelvara::countingPoll);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
