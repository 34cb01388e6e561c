#include "app/features/history/core/history_load.h"

#include <set>

#include "app/features/history/core/history_reads.h"

namespace kelvara {

namespace {

// Moves the todos not yet in the map into it.
void addTodos(HistoryRows& rows, std::map<std::string, TaskRow> found) {
  for (auto& [id, todo] : found) rows.tasksById.try_emplace(id, std::move(todo));
}

}  // namespace

Task<HistoryRows> loadHistoryRows(std::shared_ptr<HistoryReads> reads, InstantRange range) {
  HistoryRows rows;
  if (range.start > range.end) co_return rows;
  rows.workSessions = co_await reads->completedWorkSessions(range.start, range.end);
  rows.completedTasks = co_await reads->completedTodos(range.start, range.end);

  std::vector<SessionAttribution> links;
  if (!rows.workSessions.empty()) {
    std::vector<std::string> sessionIds;
    sessionIds.reserve(rows.workSessions.size());
    for (const auto& session : rows.workSessions) sessionIds.push_back(session.id);
    links = co_await reads->linksOfSessions(std::move(sessionIds));
  }
  for (const auto& link : links) rows.taskIdsBySession[link.sessionId].push_back(link.taskId);

  std::set<std::string> wanted;
  for (const auto& link : links) wanted.insert(link.taskId);
  for (const auto& session : rows.workSessions)
    if (session.taskId) wanted.insert(*session.taskId);
  for (const auto& todo : rows.completedTasks) {
    wanted.insert(todo.id);
    rows.tasksById.try_emplace(todo.id, todo);
  }

  std::set<std::string> missing;
  for (const auto& id : wanted)
    if (!rows.tasksById.count(id)) missing.insert(id);
  if (!missing.empty()) {
    auto found = co_await reads->todosWithIds(std::move(missing));
    addTodos(rows, std::move(found));
  }

  std::set<std::string> parents;
  for (const auto& [id, todo] : rows.tasksById)
    if (todo.parentId && !rows.tasksById.count(*todo.parentId)) parents.insert(*todo.parentId);
  if (!parents.empty()) {
    auto found = co_await reads->todosWithIds(std::move(parents));
    addTodos(rows, std::move(found));
  }
  co_return rows;
}

}  // namespace kelvara
