/*
 * Fits three repositories to the HistoryReads interface that the load awaits. Each override passes
 * its arguments straight to one repository call and returns that call's task unchanged. Ordering,
 * filtering and liveness are therefore whatever those calls do. historyReadsFrom reads the three
 * providers once, and the returned object holds the repositories by shared_ptr.
 */
#include "app/features/history/core/history_reads.h"

#include "app/base/providers/provider_container.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/task_providers.h"

namespace kelvara {

namespace {

// Shared ownership keeps the repositories alive for as long as a load holds this reader.
class RepositoryHistoryReads final : public HistoryReads {
 public:
  RepositoryHistoryReads(std::shared_ptr<PomodoroRepository> pomodoros, std::shared_ptr<TaskRepository> todos,
                         std::shared_ptr<SessionAttributionRepository> links)
      : _pomodoros(std::move(pomodoros)), _todos(std::move(todos)), _links(std::move(links)) {}

  Task<std::vector<PomodoroSession>> completedWorkSessions(Instant from, Instant to) override {
    return _pomodoros->getCompletedWorkByDateRange(from, to);
  }
  Task<std::vector<TaskRow>> completedTodos(Instant from, Instant to) override {
    return _todos->getCompletedByDateRange(from, to);
  }
  Task<std::vector<SessionAttribution>> linksOfSessions(std::vector<std::string> sessionIds) override {
    return _links->getForSessions(std::move(sessionIds));
  }
  Task<std::map<std::string, TaskRow>> todosWithIds(std::set<std::string> ids) override {
    // The id set is moved into the repository call, so the caller's set is not reused after this.
    return _todos->tasksForIds(std::move(ids));
  }

 private:
  std::shared_ptr<PomodoroRepository> _pomodoros;
  std::shared_ptr<TaskRepository> _todos;
  std::shared_ptr<SessionAttributionRepository> _links;
};

}  // namespace

std::shared_ptr<HistoryReads> historyReadsFrom(ProviderContainer& container) {
  // Each call builds a new reader from the repositories the container gives at that moment.
  return std::make_shared<RepositoryHistoryReads>(container.read(pomodoroRepoProvider),
                                                  container.read(taskRepoProvider),
                                                  container.read(sessionAttributionRepoProvider));
}

}  // namespace kelvara
