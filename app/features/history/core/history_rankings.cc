#include "app/features/history/core/history_rankings.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/data/repositories/task_repository.h"
#include "app/features/history/core/history_rows.h"

namespace kelvara {

namespace {

// Counts keyed by text, remembering the order in which keys were first counted.
class OrderedCounts {
 public:
  void add(const std::string& key) {
    auto [slot, added] = _index.try_emplace(key, _entries.size());
    if (added) _entries.emplace_back(key, 0);
    ++_entries[slot->second].second;
  }
  // Highest count first; a stable sort keeps first-counted order among equals.
  std::vector<std::pair<std::string, int>> ranked() const {
    auto entries = _entries;
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return entries;
  }
  bool empty() const { return _entries.empty(); }

 private:
  std::unordered_map<std::string, size_t> _index;
  std::vector<std::pair<std::string, int>> _entries;
};

const TaskRow* findTask(const HistoryRows& rows, const std::string& id) {
  auto found = rows.tasksById.find(id);
  return found == rows.tasksById.end() ? nullptr : &found->second;
}

template <typename Visit>
void forEachTodoInPeriod(const HistoryRows& rows, InstantRange period, Visit visit) {
  for (const auto& session : rows.workSessions) {
    if (!period.contains(session.startedAt)) continue;
    for (const auto& todoId : todosOfSession(rows, session)) visit(todoId);
  }
}

}  // namespace

std::vector<TagBar> computeTagBars(const HistoryRows& rows, InstantRange period) {
  OrderedCounts perTag;
  int untagged = 0;
  forEachTodoInPeriod(rows, period, [&](const std::string& todoId) {
    const TaskRow* todo = findTask(rows, todoId);
    if (!todo) return;
    if (todo->parentId) {
      todo = findTask(rows, *todo->parentId);
      if (!todo) return;
    }
    const auto tags = TaskRepository::decodeTags(todo->tags);
    if (tags.empty()) ++untagged;
    for (const auto& tag : tags) perTag.add(tag);
  });
  std::vector<TagBar> bars;
  for (auto& [tag, count] : perTag.ranked()) bars.push_back({tag, count});
  if (untagged > 0) bars.push_back({std::nullopt, untagged});
  return bars;
}

std::vector<RankRow> computeTopPotatoes(const HistoryRows& rows, InstantRange period) {
  OrderedCounts perTodo;
  forEachTodoInPeriod(rows, period, [&](const std::string& todoId) { perTodo.add(todoId); });
  std::vector<RankRow> top;
  for (const auto& [todoId, count] : perTodo.ranked()) {
    if (top.size() == 10) break;
    const TaskRow* todo = findTask(rows, todoId);
    if (!todo) continue;
    RankRow row;
    row.rank = static_cast<int>(top.size()) + 1;
    row.title = todo->title;
    row.count = count;
    row.createdAt = todo->createdAt;
    row.completedAt = todo->completedAt;
    row.isCompleted = todo->isCompleted;
    if (todo->parentId) {
      if (const TaskRow* parent = findTask(rows, *todo->parentId)) {
        row.parentTitle = parent->title;
        row.parentTags = TaskRepository::decodeTags(parent->tags);
      }
    } else {
      row.tags = TaskRepository::decodeTags(todo->tags);
    }
    top.push_back(std::move(row));
  }
  return top;
}

}  // namespace kelvara
