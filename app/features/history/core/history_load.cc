#include "app/features/history/core/history_load.h"

#include <set>
#include <string_view>
#include <unordered_set>

#include "app/features/history/core/history_reads.h"

namespace kelvara {

namespace {

// Moves the todos not yet in the map into it.
void addTodos(HistoryRows& rows, std::map<std::string, TaskRow> found) {
  for (auto& [id, todo] : found) rows.tasksById.try_emplace(id, std::move(todo));
}

// The ids in `ids` that are not loaded yet.
template <typename Ids>
std::set<std::string> notLoaded(const HistoryRows& rows, const Ids& ids) {
  std::set<std::string> missing;
  for (const auto& id : ids) {
    // Each id is converted to std::string so the helper can take sets of string_view; the std::set
    // also sorts the ids and drops duplicates.
    std::string key(id);
    if (!rows.tasksById.count(key)) missing.insert(std::move(key));
  }
  return missing;
}

}  // namespace

Task<HistoryRows> loadHistoryRows(std::shared_ptr<HistoryReads> reads, InstantRange range) {
  HistoryRows rows;
  if (range.start > range.end) co_return rows;
  rows.workSessions = co_await reads->completedWorkSessions(range.start, range.end);
  rows.completedTasks = co_await reads->completedTodos(range.start, range.end);

  std::vector<SessionAttribution> links;
  // With no sessions the links read is skipped, and `links` stays empty.
  if (!rows.workSessions.empty()) {
    std::vector<std::string> sessionIds;
    sessionIds.reserve(rows.workSessions.size());
    for (const auto& session : rows.workSessions) sessionIds.push_back(session.id);
    links = co_await reads->linksOfSessions(std::move(sessionIds));
  }
  rows.taskIdsBySession.reserve(rows.workSessions.size());
  for (const auto& link : links) rows.taskIdsBySession[link.sessionId].push_back(link.taskId);

  // The completed todos are wanted and loaded; the others the sessions name may be missing.
  rows.tasksById.reserve(rows.completedTasks.size() + links.size());
  for (const auto& todo : rows.completedTasks) rows.tasksById.try_emplace(todo.id, todo);
  // Views into `links` and the sessions, which outlive these sets.
  std::unordered_set<std::string_view> named;
  for (const auto& link : links) named.insert(link.taskId);
  for (const auto& session : rows.workSessions)
    if (session.taskId) named.insert(*session.taskId);

  std::set<std::string> missing = notLoaded(rows, named);
  if (!missing.empty()) {
    auto found = co_await reads->todosWithIds(std::move(missing));
    addTodos(rows, std::move(found));
  }

  std::unordered_set<std::string_view> parentIds;
  for (const auto& [id, todo] : rows.tasksById)
    if (todo.parentId) parentIds.insert(*todo.parentId);
  std::set<std::string> parents = notLoaded(rows, parentIds);
  if (!parents.empty()) {
    auto found = co_await reads->todosWithIds(std::move(parents));
    addTodos(rows, std::move(found));
  }
  co_return rows;
}

}  // namespace kelvara
