#pragma once

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/data/local/pomodoro_session_row.h"
#include "app/data/local/task_row.h"

namespace kelvara {

// What one warehouse load read from the store; replaced whole by the next load.
struct HistoryRows {
  std::vector<PomodoroSession> workSessions;  // completed work sessions, newest first
  std::vector<TaskRow> completedTasks;        // most recently completed first
  std::unordered_map<std::string, std::vector<std::string>> taskIdsBySession;  // links in the order read
  std::unordered_map<std::string, TaskRow> tasksById;  // every todo the rows name, and their parents
};

// The todos a session counts for: its links, else its own todo, else none.
// The view lives as long as `rows` and `session`.
std::span<const std::string> todosOfSession(const HistoryRows& rows, const PomodoroSession& session);

}  // namespace kelvara
