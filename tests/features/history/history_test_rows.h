/*
 * Builds history rows by hand for tests that need no database: a completed 25-minute work session,
 * a task row with a fixed creation instant, and a completed task. addTodo files a task under its
 * id in HistoryRows::tasksById. ScopedTimeZone changes the TZ environment variable for one scope
 * and puts back the earlier value, or the unset state, when it is destroyed.
 */
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/features/history/core/history_rows.h"
#include "tests/support/fake_time.h"

namespace kelvara::testing {

// Rows for the warehouse's pure functions, built by hand.
inline PomodoroSession workSession(std::string id, Instant startedAt, std::optional<std::string> taskId = {}) {
  PomodoroSession session;
  session.id = std::move(id);
  session.taskId = std::move(taskId);
  session.type = "work";
  session.status = "completed";
  session.startedAt = startedAt;
  session.durationMinutes = 25;
  session.createdAt = startedAt;
  session.updatedAt = startedAt;
  return session;
}

inline TaskRow todoRow(std::string id, std::optional<std::string> tags = {}, std::optional<std::string> parentId = {}) {
  TaskRow todo;
  todo.id = id;
  todo.title = "todo " + id;
  todo.tags = std::move(tags);
  todo.parentId = std::move(parentId);
  todo.createdAt = utcInstant(2026, 1, 1);
  todo.updatedAt = todo.createdAt;
  return todo;
}

inline TaskRow completedTodo(std::string id, Instant completedAt) {
  TaskRow todo = todoRow(std::move(id));
  todo.isCompleted = true;
  todo.completedAt = completedAt;
  return todo;
}

inline void addTodo(HistoryRows& rows, TaskRow todo) { rows.tasksById.emplace(todo.id, std::move(todo)); }

// Runs the rest of a test under another time zone, restoring the process's afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The old value is copied into a std::string because the pointer getenv returns may be
    // overwritten by the setenv call below.
    if (const char* old = std::getenv("TZ")) _old = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library's local-time conversions read the new TZ value.
    tzset();
  }
  ~ScopedTimeZone() {
    // An unset TZ is restored by unsetting it, not by setting it to an empty string.
    if (_old) {
      setenv("TZ", _old->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Copying is deleted so that only one destructor restores the zone.
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> _old;
};

}  // namespace kelvara::testing
