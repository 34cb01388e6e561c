#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/data/local/pomodoro_session_row.h"
#include "app/data/local/task_row.h"

namespace kelvara {

// What one warehouse load read from the store; replaced whole by the next load.
struct HistoryRows {
  std::vector<PomodoroSession> workSessions;  // completed work sessions, newest first
  std::vector<TaskRow> completedTasks;        // most recently completed first
  std::map<std::string, std::vector<std::string>> taskIdsBySession;  // links in the order read
  std::map<std::string, TaskRow> tasksById;  // every todo the rows name, and their parents
};

// The todos a session counts for: its links, else its own todo, else none.
std::vector<std::string> todosOfSession(const HistoryRows& rows, const PomodoroSession& session);

}  // namespace kelvara
