#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/base/date_time.h"
#include "app/base/time.h"
#include "app/data/local/task_row.h"
#include "app/features/timer/attribution_note.h"

namespace kelvara {

// One todo row of the attribution list.
struct AttributionRow {
  TaskRow task;
  bool isChild = false;  // a sub-todo row
  int childCount = 0;    // open sub-todos of a parent row; 0 for every other row
  bool expanded = false; // the parent's sub-todo rows follow it
  bool operator==(const AttributionRow&) const = default;
};

// What the list is built from: the open todos, all live todos (none while they load), the
// timer's todo and the local time now.
struct AttributionInputs {
  std::vector<TaskRow> openTasks;
  std::optional<std::vector<TaskRow>> allTasks;
  std::optional<std::string> activeTaskId;
  DateTime now;
};

// The list as the sheet shows it below "Not linked to any todo".
struct AttributionRows {
  std::vector<AttributionRow> current;    // the timer's todo row when shown, then today's and undated
  std::vector<AttributionRow> completed;  // completed during the session; flat
  bool completedOpen = false;
  std::vector<AttributionRow> later;      // due after today, with the rows of opened parents
  bool laterOpen = false;
};

// The choices of one opening of the attribution sheet and the rules between them; no widgets.
// A todo and its parent are never both chosen or marked once the list has loaded, and
// "not linked" holds only while it was the last choice made.
class AttributionModel {
 public:
  // Starts from a draft, or else with the timer's todo chosen (and marked too when it is
  // found completed among all live todos).
  static AttributionModel fromDraft(const AttributionDraft& draft);
  static AttributionModel initial(const std::optional<std::string>& activeTaskId,
                                  const std::optional<std::vector<TaskRow>>& allTasks);

  // Unchooses a chosen todo, chooses it last otherwise.
  void toggleSelected(const std::string& id, const std::optional<std::vector<TaskRow>>& allTasks);
  // Unmarks a marked todo (it stays chosen), marks and chooses it otherwise.
  void toggleMarkedComplete(const std::string& id, const std::optional<std::vector<TaskRow>>& allTasks);
  // Empties both sets; stays chosen when chosen again.
  void chooseNotLinked();
  void toggleExpandedParent(const std::string& id);
  void toggleFutureExpanded() { _futureExpanded = !_futureExpanded; }
  void toggleCompletedExpanded() { _completedExpanded = !_completedExpanded; }
  void setSessionWindow(std::optional<Instant> start, std::optional<Instant> end);
  // A todo planted from the sheet: chosen last, and known to the composer before the list
  // has it.
  void addCreated(const TaskRow& task);

  // Harvest may go on: something is chosen or marked, or "not linked" is.
  bool commitGuard() const { return !_selected.empty() || !_markedComplete.empty() || _notLinked; }

  AttributionRows rows(const AttributionInputs& inputs) const;
  // The chosen todos that resolve (open todos first, then all live todos, then those planted
  // here), in the order chosen.
  std::vector<TaskRow> selectedTasks(const std::vector<TaskRow>& openTasks,
                                     const std::optional<std::vector<TaskRow>>& allTasks) const;
  std::optional<TaskRow> lookupTask(const std::string& id, const std::vector<TaskRow>& openTasks,
                                    const std::optional<std::vector<TaskRow>>& allTasks) const;
  AttributionDraft snapshot(std::map<std::string, std::string> remarks) const;

  const std::vector<std::string>& selected() const { return _selected; }
  const std::vector<std::string>& markedComplete() const { return _markedComplete; }
  bool isSelected(const std::string& id) const;
  bool isMarked(const std::string& id) const;
  bool notLinked() const { return _notLinked; }
  bool futureExpanded() const { return _futureExpanded; }
  bool completedExpanded() const { return _completedExpanded; }
  const std::set<std::string>& expandedParents() const { return _expandedParents; }

 private:
  void _pruneFamily(const std::string& id, const std::optional<std::vector<TaskRow>>& allTasks);
  bool _chosenOrMarked(const std::string& id) const { return isSelected(id) || isMarked(id); }

  std::vector<std::string> _selected;
  std::vector<std::string> _markedComplete;
  bool _notLinked = false;
  std::set<std::string> _expandedParents;
  bool _futureExpanded = false;
  bool _completedExpanded = false;
  std::optional<Instant> _sessionStart;
  std::optional<Instant> _sessionEnd;
  std::map<std::string, TaskRow> _createdTasks;
};

}  // namespace kelvara
