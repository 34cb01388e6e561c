#include "app/features/timer/timer_engine.h"

#include <utility>

#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/task_providers.h"

namespace kelvara {

Task<void> TimerEngine::attribute(std::string sessionId, std::optional<std::string> note,
                                  std::vector<std::string> taskIds) {
  auto self = shared_from_this();
  auto sessions = ref().read(pomodoroRepoProvider);
  auto links = ref().read(sessionAttributionRepoProvider);
  auto tasks = ref().read(taskRepoProvider);
  std::optional<std::string> firstTask;
  if (!taskIds.empty()) firstTask = taskIds.front();
  co_await sessions->attribute(sessionId, std::move(note), std::move(firstTask));
  const std::vector<std::string> changed = co_await links->setAttribute(sessionId, std::move(taskIds));
  for (const std::string& taskId : changed) {
    const int64_t count = co_await links->countLiveForTask(taskId);
    co_await tasks->setCompletedPomodoros(taskId, count);
  }
  if (_disposed()) co_return;
  _publish(state().copyWith({.clearAttribution = true}));
  co_await _persist(state());
}

}  // namespace kelvara
