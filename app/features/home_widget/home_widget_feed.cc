#include "app/features/home_widget/home_widget_feed.h"

#include <chrono>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/data/repositories/task_repository.h"

namespace kelvara {
namespace {

// The widget reads members by name, but the row's member order is part of its format.
using Row = nlohmann::ordered_json;

Row topLevelRow(const TaskRow& todo, const std::vector<const TaskRow*>& children, bool expanded) {
  int64_t completed = 0;
  for (const TaskRow* child : children) completed += child->isCompleted ? 1 : 0;
  const bool hasChildren = !children.empty();
  Row row;
  row["id"] = todo.id;
  row["title"] = todo.title;
  row["tags"] = TaskRepository::decodeTags(todo.tags);
  row["isCompleted"] = todo.isCompleted;
  row["isSubtask"] = false;
  row["completedSubCount"] = completed;
  row["totalSubCount"] = static_cast<int64_t>(children.size());
  row["hasChildren"] = hasChildren;
  row["isExpanded"] = hasChildren && expanded;
  return row;
}

Row subTodoRow(const TaskRow& todo) {
  Row row;
  row["id"] = todo.id;
  row["title"] = todo.title;
  row["tags"] = Row::array();
  row["isCompleted"] = todo.isCompleted;
  row["isSubtask"] = true;
  row["completedSubCount"] = 0;
  row["totalSubCount"] = 0;
  row["hasChildren"] = false;
  row["isExpanded"] = false;
  return row;
}

// The end is reckoned from now plus remainingSeconds, not from a stored end. Running with 90 s
// left gives now + 90 s in milliseconds since the epoch; any other status gives 0.
int64_t endAtMillis(const TimerState& state, Instant now) {
  if (state.status != TimerStatus::running) return 0;
  const Instant end = now + std::chrono::seconds(state.remainingSeconds);
  return std::chrono::duration_cast<std::chrono::milliseconds>(end.time_since_epoch()).count();
}

}  // namespace

std::set<std::string> parseExpandedParentIds(const std::optional<std::string>& text) {
  std::set<std::string> ids;
  if (!text || text->empty()) return ids;
  // Parsing with exceptions off turns malformed text into a discarded value, which fails the array
  // test and gives the empty set. `["a",3,"b"]` gives {"a","b"}.
  const auto decoded = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!decoded.is_array()) return ids;
  for (const auto& member : decoded) {
    if (member.is_string()) ids.insert(member.get<std::string>());
  }
  return ids;
}

std::string homeWidgetTaskRows(const std::vector<TaskRow>& activeTodos, const std::vector<TaskRow>& allTodos,
                               const std::set<std::string>& expandedParentIds) {
  std::map<std::string, std::vector<const TaskRow*>> childrenByParent;
  for (const TaskRow& todo : allTodos.empty() ? activeTodos : allTodos) {
    if (todo.parentId && !todo.deletedAt) childrenByParent[*todo.parentId].push_back(&todo);
  }
  std::set<std::string> topLevelIds;
  for (const TaskRow& todo : activeTodos) {
    if (!todo.parentId) topLevelIds.insert(todo.id);
  }

  Row rows = Row::array();
  for (const TaskRow& todo : activeTodos) {
    if (todo.parentId) continue;
    const auto found = childrenByParent.find(todo.id);
    static const std::vector<const TaskRow*> kNone;
    Row row = topLevelRow(todo, found == childrenByParent.end() ? kNone : found->second,
                          expandedParentIds.contains(todo.id));
    // Read back from the row so that expansion follows the same rule topLevelRow applied.
    const bool expanded = row["isExpanded"].get<bool>();
    rows.push_back(std::move(row));
    if (!expanded) continue;
    for (const TaskRow& child : activeTodos) {
      if (child.parentId == todo.id) rows.push_back(subTodoRow(child));
    }
  }
  for (const TaskRow& todo : activeTodos) {
    if (todo.parentId && !topLevelIds.contains(*todo.parentId)) rows.push_back(subTodoRow(todo));
  }
  return rows.dump();
}

Task<void> pushHomeWidgetData(HomeWidgetBridge bridge, std::vector<TaskRow> activeTodos,
                              std::vector<TaskRow> allTodos, TimerState timerState,
                              std::shared_ptr<const Clock> clock) {
  const auto stored = co_await bridge.getWidgetData(home_widget_keys::kExpandedParentIds);
  std::string rows = homeWidgetTaskRows(activeTodos, allTodos, parseExpandedParentIds(stored));

  std::string title;
  for (const TaskRow& todo : activeTodos) {
    if (timerState.activeTaskId && todo.id == *timerState.activeTaskId) {
      title = todo.title;
      break;
    }
  }
  std::vector<std::pair<std::string, std::string>> entries{
      {home_widget_keys::kTaskRows, std::move(rows)},
      {home_widget_keys::kTimerStatus, std::string(timerStatusName(timerState.status))},
      {home_widget_keys::kTimerPhase, std::string(timerPhaseName(timerState.phase))},
      {home_widget_keys::kTimerTitle, std::move(title)},
      {home_widget_keys::kTimerEndAtMillis, std::to_string(endAtMillis(timerState, clock->now()))},
      {home_widget_keys::kTimerRemainingSeconds, std::to_string(timerState.remainingSeconds)},
  };
  // All six entries are saved in one call before updateWidget, so the widget redraws from a
  // complete set.
  co_await bridge.saveWidgetData(std::move(entries));
  co_await bridge.updateWidget();
}

}  // namespace kelvara
