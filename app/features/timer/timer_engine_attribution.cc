#include "app/features/timer/timer_engine.h"

#include <utility>

#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/task_providers.h"

namespace kelvara {

Task<void> TimerEngine::attribute(std::string sessionId, std::optional<std::string> note,
                                  std::vector<std::string> taskIds) {
  // Held so the engine outlives the awaits below.
  auto self = shared_from_this();
  co_await _ready.wait();
  auto sessions = ref().read(pomodoroRepoProvider);
  auto links = ref().read(sessionAttributionRepoProvider);
  auto tasks = ref().read(taskRepoProvider);
  std::optional<std::string> firstTask;
  if (!taskIds.empty()) firstTask = taskIds.front();
  co_await sessions->attribute(sessionId, std::move(note), std::move(firstTask));
  // The links and the changed todos' counts, in one transaction.
  const std::vector<std::string> changed = co_await links->setAttribute(sessionId, std::move(taskIds));
  if (!changed.empty()) tasks->announceCountsChanged();
  // A disposed engine has no state to publish; the store writes above still stand.
  if (_disposed()) co_return;
  _publish(state().copyWith({.clearAttribution = true}));
  co_await _persist(state());
}

}  // namespace kelvara
