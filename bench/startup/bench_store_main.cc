// Writes a store for the start-up benchmark through the program's own store code: an empty
// one (the schema only), or a heavy user's: 1,000 open todos with 3 sub-todos each (a third of the todos tagged, a tenth of all
// rows with notes) and a year of work and break sessions up to now, three of each a day
// (2,190 in all), every work session attributed to a todo (1,095).
// Usage: kelvara_bench_store empty|heavy <database path>   (the file must not exist yet)
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "app/base/run_loop.h"
#include "app/base/time.h"
#include "app/data/local/app_database.h"
#include "app/data/local/pomodoro_session_row.h"
#include "app/data/local/session_attribution_row.h"
#include "app/data/local/table_statements.h"
#include "app/data/local/task_row.h"

namespace kelvara {
namespace {

constexpr int kTodos = 1'000;
constexpr int kSubTodosEach = 3;
constexpr int kDays = 365;
constexpr int kWorkSessionsADay = 3;
constexpr int kWorkSessions = kDays * kWorkSessionsADay;

const char* const kTags[] = {"work", "home,errands", "work,deep", "reading"};

std::string noteFor(int n) {
  return "Notes for item " + std::to_string(n) +
         ": what was agreed, the links to look at again, and the next step to take.";
}

void fillHeavyStore(AppDatabase& db, Instant now) {
  auto fill = [now](Connection& c) {
    const Instant yearAgo = now - std::chrono::hours(24 * kDays);
    int row = 0;
    for (int i = 0; i < kTodos; ++i) {
      const std::string id = "todo-" + std::to_string(i);
      const Instant created = yearAgo + std::chrono::minutes(i * 37);
      auto todo = TasksCompanion::insert(id, "Write up the quarterly figures, part " + std::to_string(i), created,
                                         created, {.sortOrder = int64_t{i} * 1000});
      if (i % 3 == 0) todo.tags = std::string(kTags[(i / 3) % 4]);
      if (row++ % 10 == 0) todo.notes = noteFor(i);
      if (i % 7 == 0) todo.estimatedPomodoros = int64_t{4};
      // the work sessions below go to the todos in turn
      todo.completedPomodoros = int64_t{kWorkSessions / kTodos + (i < kWorkSessions % kTodos ? 1 : 0)};
      insertRow<TasksTable>(c, todo);
      for (int k = 0; k < kSubTodosEach; ++k) {
        const std::string childId = id + "-" + std::to_string(k);
        auto child = TasksCompanion::insert(childId, "Check the numbers of section " + std::to_string(k + 1),
                                            created, created, {.sortOrder = int64_t{k} * 1000, .parentId = id});
        if (row++ % 10 == 0) child.notes = noteFor(i * 10 + k);
        insertRow<TasksTable>(c, child);
      }
    }
    int n = 0;
    for (int day = kDays; day >= 1; --day) {
      Instant start = now - std::chrono::hours(24 * day) + std::chrono::hours(1);
      for (int k = 0; k < kWorkSessionsADay; ++k, ++n) {
        const std::string todo = "todo-" + std::to_string(n % kTodos);
        const std::string work = "session-work-" + std::to_string(n);
        const Instant workEnd = start + std::chrono::minutes(25);
        insertRow<PomodoroSessionsTable>(c, PomodoroSessionsCompanion::insert(work, "work", start, 25, "completed",
                                                                               start, workEnd,
                                                                               {.taskId = todo, .endedAt = workEnd}));
        insertRow<SessionAttributionsTable>(
            c, {.sessionId = work, .taskId = todo, .createdAt = workEnd, .updatedAt = workEnd});
        const Instant breakEnd = workEnd + std::chrono::minutes(5);
        insertRow<PomodoroSessionsTable>(
            c, PomodoroSessionsCompanion::insert("session-break-" + std::to_string(n), "break", workEnd, 5,
                                                 "completed", workEnd, breakEnd, {.endedAt = breakEnd}));
        start = breakEnd + std::chrono::minutes(30);
      }
    }
  };
  runUntilComplete(db.transaction(fill));
}

}  // namespace
}  // namespace kelvara

int main(int argc, char** argv) {
  const std::string kind = argc == 3 ? argv[1] : "";
  if (kind != "empty" && kind != "heavy") {
    std::fprintf(stderr, "usage: %s empty|heavy <database path>\n", argv[0]);
    return 2;
  }
  const char* path = argv[2];
  if (g_file_test(path, G_FILE_TEST_EXISTS)) {
    std::fprintf(stderr, "%s exists already\n", path);
    return 2;
  }
  try {
    kelvara::AppDatabase db(path);
    if (kind == "heavy") {
      kelvara::fillHeavyStore(db, kelvara::SystemClock().now());
    } else {
      kelvara::runUntilComplete(db.run([](kelvara::Connection&) {}));  // the first statement makes the schema
    }
    db.close();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "could not write %s: %s\n", path, error.what());
    return 1;
  }
  return 0;
}
