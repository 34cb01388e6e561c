#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/local/pomodoro_session_row.h"
#include "app/data/local/session_attribution_row.h"
#include "app/data/local/task_row.h"

namespace kelvara {

class ProviderContainer;

// The store reads a warehouse load makes; ranges are inclusive at both ends.
class HistoryReads {
 public:
  virtual ~HistoryReads() = default;
  // The owner's live completed work sessions started within the range, newest first.
  virtual Task<std::vector<PomodoroSession>> completedWorkSessions(Instant from, Instant to) = 0;
  // The owner's live todos completed within the range, most recently completed first.
  virtual Task<std::vector<TaskRow>> completedTodos(Instant from, Instant to) = 0;
  // The live links of those sessions.
  virtual Task<std::vector<SessionAttribution>> linksOfSessions(std::vector<std::string> sessionIds) = 0;
  // The todos with those ids, whatever their state; unknown ids are left out.
  virtual Task<std::map<std::string, TaskRow>> todosWithIds(std::set<std::string> ids) = 0;
};

// The reads over the container's pomodoro, todo and attribution repositories, taken from it
// now (a load asks once and keeps them to its end).
std::shared_ptr<HistoryReads> historyReadsFrom(ProviderContainer& container);

}  // namespace kelvara
