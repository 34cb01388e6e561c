#include "app/features/history/core/history_rankings.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/data/repositories/task_repository.h"
#include "app/features/history/core/history_rows.h"

namespace kelvara {

namespace {

// Counts per key, remembering the order in which keys were first counted.
template <typename Key>
class OrderedCounts {
 public:
  void add(const Key& key) {
    auto [slot, added] = _index.try_emplace(key, _entries.size());
    if (added) _entries.emplace_back(key, 0);
    ++_entries[slot->second].second;
  }
  // Highest count first; a stable sort keeps first-counted order among equals.
  std::vector<std::pair<Key, int>> ranked() const {
    auto entries = _entries;
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return entries;
  }

 private:
  std::unordered_map<Key, size_t> _index;
  std::vector<std::pair<Key, int>> _entries;
};

const TaskRow* findTask(const HistoryRows& rows, const std::string& id) {
  auto found = rows.tasksById.find(id);
  return found == rows.tasksById.end() ? nullptr : &found->second;
}

// The loaded todo of each (session, todo) pair whose session started within the period, in
// session order; ids without a loaded todo count for nothing in either ranking.
std::vector<const TaskRow*> countedTodos(const HistoryRows& rows, InstantRange period) {
  std::vector<const TaskRow*> todos;
  for (const auto& session : rows.workSessions) {
    if (!period.contains(session.startedAt)) continue;
    for (const auto& todoId : todosOfSession(rows, session))
      if (const TaskRow* todo = findTask(rows, todoId)) todos.push_back(todo);
  }
  return todos;
}

std::vector<TagBar> tagBarsOf(const HistoryRows& rows, const std::vector<const TaskRow*>& counted) {
  OrderedCounts<std::string> perTag;
  int untagged = 0;
  // Each todo's tag owner (itself, or its parent for a sub-todo) is looked up and its tags
  // split once, however many sessions count for it.
  struct Owner {
    bool known = false;
    std::vector<std::string> tags;
  };
  std::unordered_map<const TaskRow*, Owner> owners;
  for (const TaskRow* todo : counted) {
    auto [entry, added] = owners.try_emplace(todo);
    Owner& owner = entry->second;
    if (added) {
      const TaskRow* tagged = todo->parentId ? findTask(rows, *todo->parentId) : todo;
      owner.known = tagged != nullptr;
      if (tagged) owner.tags = TaskRepository::decodeTags(tagged->tags);
    }
    if (!owner.known) continue;
    if (owner.tags.empty()) ++untagged;
    for (const auto& tag : owner.tags) perTag.add(tag);
  }
  std::vector<TagBar> bars;
  for (auto& [tag, count] : perTag.ranked()) bars.push_back({tag, count});
  if (untagged > 0) bars.push_back({std::nullopt, untagged});
  return bars;
}

std::vector<RankRow> topPotatoesOf(const HistoryRows& rows, const std::vector<const TaskRow*>& counted) {
  OrderedCounts<const TaskRow*> perTodo;
  for (const TaskRow* todo : counted) perTodo.add(todo);
  std::vector<RankRow> top;
  for (const auto& [todo, count] : perTodo.ranked()) {
    if (top.size() == 10) break;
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

}  // namespace

std::vector<TagBar> computeTagBars(const HistoryRows& rows, InstantRange period) {
  return tagBarsOf(rows, countedTodos(rows, period));
}

std::vector<RankRow> computeTopPotatoes(const HistoryRows& rows, InstantRange period) {
  return topPotatoesOf(rows, countedTodos(rows, period));
}

PeriodRankings computePeriodRankings(const HistoryRows& rows, InstantRange period) {
  const auto counted = countedTodos(rows, period);
  return {tagBarsOf(rows, counted), topPotatoesOf(rows, counted)};
}

}  // namespace kelvara
