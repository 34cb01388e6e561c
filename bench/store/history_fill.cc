#include "bench/store/history_fill.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <random>

#include "app/base/run_loop.h"
#include "app/data/local/pomodoro_session_row.h"
#include "app/data/local/session_attribution_row.h"
#include "app/data/local/table_statements.h"
#include "app/data/local/task_row.h"

namespace kelvara::benchdata {

std::string makeTempDir() {
  // g_dir_make_tmp swaps the XXXXXX for a unique name, creates that directory under the system
  // temporary directory, and returns a string the caller must free.
  gchar* path = g_dir_make_tmp("kelvara-store-bench-XXXXXX", nullptr);
  std::string dir = path;
  g_free(path);
  return dir;
}

void removeDatabase(const std::string& path) {
  g_unlink(path.c_str());
  // The return values go unchecked, so a file that is not there is no error.
  g_unlink((path + "-journal").c_str());
}

void fillHistory(AppDatabase& db) {
  auto fill = [](Connection& c) {
    // The fixed seed gives the same sequence of draws, and so the same rows, on every run.
    std::mt19937 random(42);
    auto daysAgo = [&](int maxDays) { return kNow - std::chrono::seconds(kDay * (random() % maxDays)); };
    for (int i = 0; i < kTodos; ++i) {
      const Instant created = daysAgo(3 * 365);
      const int kind = static_cast<int>(random() % 100);
      auto todo = TasksCompanion::insert("todo-" + std::to_string(i), "Todo " + std::to_string(i), created, created,
                                         {.sortOrder = int64_t{i} * 1000, .syncedAt = created});
      if (i % 10 == 9) {
        todo.parentId = "todo-" + std::to_string(i - 1);  // sub-todos keep no tags
      } else if (i % 5 == 0) {
        todo.tags = std::string("work");
      } else if (i % 5 == 1) {
        todo.tags = std::string("home,deep");
      } else if (i % 5 == 2) {
        todo.tags = std::string("work,deep");
      }
      if (kind < 94) {
        todo.isCompleted = true;
        todo.completedAt = created + std::chrono::hours(5);
      } else if (kind < 98) {
        todo.deletedAt = created + std::chrono::hours(1);
      }
      insertRow<TasksTable>(c, todo);
    }
    for (int i = 0; i < kSessions; ++i) {
      const Instant started = kNow - std::chrono::seconds(random() % (3 * 365 * kDay));
      const int kind = static_cast<int>(random() % 100);
      const std::string id = "session-" + std::to_string(i);
      const std::string todo = "todo-" + std::to_string(random() % kTodos);
      auto session = PomodoroSessionsCompanion::insert(
          id, kind < 10 ? "break" : "work", started, 25, kind >= 95 ? "abandoned" : "completed", started,
          started + std::chrono::minutes(25),
          {.taskId = todo, .endedAt = started + std::chrono::minutes(25), .syncedAt = started});
      if (random() % 100 == 0) session.deletedAt = started + std::chrono::hours(1);
      insertRow<PomodoroSessionsTable>(c, session);
      // Kinds 0–9 are breaks and 95–99 are abandoned, so 85 in 100 sessions get an attribution.
      if (kind >= 10 && kind < 95) {
        insertRow<SessionAttributionsTable>(c, {.sessionId = id,
                                                .taskId = todo,
                                                .createdAt = started + std::chrono::minutes(25),
                                                .updatedAt = started + std::chrono::minutes(25),
                                                .syncedAt = started});
      }
    }
  };
  runUntilComplete(db.transaction(fill));
}

}  // namespace kelvara::benchdata
