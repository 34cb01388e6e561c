#include "app/features/timer/attribution_model.h"

#include <algorithm>

#include "app/features/tasks/task_deadline_buckets.h"

namespace kelvara {

namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Removes every occurrence of id.
void erase(std::vector<std::string>& ids, const std::string& id) { std::erase(ids, id); }

void appendOnce(std::vector<std::string>& ids, const std::string& id) {
  if (!contains(ids, id)) ids.push_back(id);
}

// Repeated ids in a draft keep their first place.
std::vector<std::string> unique(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  // [a,b,a] gives [a,b].
  for (const auto& id : ids) appendOnce(out, id);
  return out;
}

// A linear scan; the first match wins, and the pointer is valid only while the tasks vector lives.
const TaskRow* findById(const std::vector<TaskRow>& tasks, const std::string& id) {
  for (const auto& task : tasks)
    if (task.id == id) return &task;
  return nullptr;
}

}  // namespace

AttributionModel AttributionModel::fromDraft(const AttributionDraft& draft) {
  AttributionModel model;
  // Ids are deduplicated. The completed-group flag and the session window keep their defaults,
  // because the draft does not hold them.
  model._selected = unique(draft.selectedIds);
  model._markedComplete = unique(draft.markedCompleteIds);
  model._expandedParents = draft.expandedParentIds;
  model._futureExpanded = draft.futureExpanded;
  model._notLinked = draft.notLinked;
  return model;
}

AttributionModel AttributionModel::initial(const std::optional<std::string>& activeTaskId,
                                           const std::optional<std::vector<TaskRow>>& allTasks) {
  AttributionModel model;
  if (!activeTaskId) return model;
  model._selected.push_back(*activeTaskId);
  if (allTasks) {
    const TaskRow* task = findById(*allTasks, *activeTaskId);
    if (task && task->isCompleted) model._markedComplete.push_back(*activeTaskId);
  }
  return model;
}

bool AttributionModel::isSelected(const std::string& id) const { return contains(_selected, id); }
bool AttributionModel::isMarked(const std::string& id) const { return contains(_markedComplete, id); }

void AttributionModel::toggleSelected(const std::string& id, const std::optional<std::vector<TaskRow>>& allTasks) {
  _notLinked = false;
  // Unchoosing leaves a mark on the same id as it is; pruning runs after both choosing and
  // unchoosing.
  if (isSelected(id))
    erase(_selected, id);
  else
    _selected.push_back(id);
  _pruneFamily(id, allTasks);
}

void AttributionModel::toggleMarkedComplete(const std::string& id,
                                            const std::optional<std::vector<TaskRow>>& allTasks) {
  _notLinked = false;
  if (isMarked(id)) {
    erase(_markedComplete, id);
  } else {
    _markedComplete.push_back(id);
    appendOnce(_selected, id);
  }
  _pruneFamily(id, allTasks);
}

void AttributionModel::chooseNotLinked() {
  _selected.clear();
  _markedComplete.clear();
  _notLinked = true;
}

void AttributionModel::toggleExpandedParent(const std::string& id) {
  // erase returns 0 when the id was absent, and only then is it inserted.
  if (!_expandedParents.erase(id)) _expandedParents.insert(id);
}

void AttributionModel::setSessionWindow(std::optional<Instant> start, std::optional<Instant> end) {
  _sessionStart = start;
  _sessionEnd = end;
}

void AttributionModel::addCreated(const TaskRow& task) {
  _createdTasks[task.id] = task;
  appendOnce(_selected, task.id);
  _notLinked = false;
}

// The toggled todo's parent and all of its sub-todos (completed ones too) leave both sets;
// nothing is pruned while the list loads.
void AttributionModel::_pruneFamily(const std::string& id, const std::optional<std::vector<TaskRow>>& allTasks) {
  if (!allTasks) return;
  std::vector<std::string> relatives;
  for (const auto& task : *allTasks) {
    if (task.id == id && task.parentId) relatives.push_back(*task.parentId);
    // Toggling child c of parent p drops p from both lists; toggling p drops all of p's children.
    if (task.parentId == id) relatives.push_back(task.id);
  }
  for (const auto& relative : relatives) {
    if (relative == id) continue;
    erase(_selected, relative);
    erase(_markedComplete, relative);
  }
}

AttributionRows AttributionModel::rows(const AttributionInputs& inputs) const {
  AttributionRows out;

  // The timer's todo when it is no longer open (completed during the pomodoro).
  std::optional<AttributionRow> timerRow;
  if (inputs.activeTaskId && inputs.allTasks && !findById(inputs.openTasks, *inputs.activeTaskId)) {
    if (const TaskRow* task = findById(*inputs.allTasks, *inputs.activeTaskId))
      timerRow = AttributionRow{*task, task->parentId.has_value(), 0, false};
  }

  std::vector<TaskRow> topLevel;
  std::map<std::string, std::vector<TaskRow>> childrenOf;
  for (const auto& task : inputs.openTasks) {
    if (task.parentId)
      childrenOf[*task.parentId].push_back(task);
    else
      topLevel.push_back(task);
  }
  const DeadlineBuckets buckets = splitByDeadline(topLevel, inputs.now);

  auto rowsForParents = [&](const std::vector<TaskRow>& parents) {
    std::vector<AttributionRow> rows;
    for (const auto& parent : parents) {
      auto found = childrenOf.find(parent.id);
      const std::vector<TaskRow> none;
      const std::vector<TaskRow>& children = found == childrenOf.end() ? none : found->second;
      bool expanded = false;
      if (!children.empty()) {
        expanded = _expandedParents.count(parent.id) > 0 ||
                   std::any_of(children.begin(), children.end(),
                               [&](const TaskRow& child) { return _chosenOrMarked(child.id); });
      }
      rows.push_back({parent, false, static_cast<int>(children.size()), expanded});
      if (expanded)
        for (const auto& child : children) rows.push_back({child, true, 0, false});
    }
    return rows;
  };

  if (timerRow) out.current.push_back(*timerRow);
  for (auto& row : rowsForParents(buckets.current)) out.current.push_back(std::move(row));
  out.later = rowsForParents(buckets.future);

  // The completed group needs both session bounds and the full list; a completion exactly at
  // either bound is included.
  if (_sessionStart && _sessionEnd && inputs.allTasks) {
    for (const auto& task : *inputs.allTasks) {
      if (!task.isCompleted || !task.completedAt) continue;
      if (*task.completedAt < *_sessionStart || *task.completedAt > *_sessionEnd) continue;
      if (timerRow && timerRow->task.id == task.id) continue;
      out.completed.push_back({task, task.parentId.has_value(), 0, false});
    }
  }

  auto anyChosen = [&](const std::vector<AttributionRow>& rows) {
    return std::any_of(rows.begin(), rows.end(), [&](const AttributionRow& row) { return _chosenOrMarked(row.task.id); });
  };
  // A group that holds a chosen or marked row is open whatever its flag says.
  out.laterOpen = _futureExpanded || anyChosen(out.later);
  out.completedOpen = _completedExpanded || anyChosen(out.completed);
  return out;
}

std::optional<TaskRow> AttributionModel::lookupTask(const std::string& id, const std::vector<TaskRow>& openTasks,
                                                    const std::optional<std::vector<TaskRow>>& allTasks) const {
  if (const TaskRow* task = findById(openTasks, id)) return *task;
  if (allTasks)
    if (const TaskRow* task = findById(*allTasks, id)) return *task;
  if (auto created = _createdTasks.find(id); created != _createdTasks.end()) return created->second;
  return std::nullopt;
}

std::vector<TaskRow> AttributionModel::selectedTasks(const std::vector<TaskRow>& openTasks,
                                                     const std::optional<std::vector<TaskRow>>& allTasks) const {
  std::vector<TaskRow> tasks;
  // Ids that resolve nowhere are skipped, and the order of choice is kept.
  for (const auto& id : _selected)
    if (auto task = lookupTask(id, openTasks, allTasks)) tasks.push_back(std::move(*task));
  return tasks;
}

AttributionDraft AttributionModel::snapshot(std::map<std::string, std::string> remarks) const {
  return AttributionDraft{_selected, _markedComplete, _futureExpanded, _expandedParents, _notLinked,
                          std::move(remarks)};
}

}  // namespace kelvara
