#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/base/date_time.h"
#include "app/data/local/task_row.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {

class AppLocalizations;

// The todo tab's rules, without a widget.

// The tab's lists: open top-level todos bucketed by deadline, and every live sub-todo under
// its parent's id (completed ones too), all in list order.
struct TaskGroups {
  std::vector<TaskRow> current;
  std::vector<TaskRow> future;
  std::map<std::string, std::vector<TaskRow>> childrenByParent;
  std::set<std::string> overdueIds;
  bool operator==(const TaskGroups&) const = default;
};
TaskGroups groupTasks(const std::vector<TaskRow>& todos, const DateTime& now);

// The deadline's colour: error when an open todo's deadline has come, warning with under 24
// whole hours left, else hint (also for a completed todo or a date that does not parse). A
// whole-day deadline runs to the next local midnight.
enum class DeadlineTone { error, warning, hint };
DeadlineTone deadlineTone(const TaskRow& todo, const DateTime& now);
const char* deadlineToneColorName(DeadlineTone tone);  // "kv_error", "kv_warning", "kv_hint"

// "MM/dd HH:mm", or "MM/dd" for a whole day; none without a deadline or when it does not parse.
// Times of day ("HH:mm" here) as `clock` writes them.
std::optional<std::string> taskDueText(const TaskRow& todo, const ClockStyle& clock);
// "Same day 09:00", "1 day before 09:00", "1 week before 09:00", else "HH:mm" for today or
// "MM/dd HH:mm"; none without a reminder.
std::optional<std::string> taskReminderText(const AppLocalizations& strings, const ClockStyle& clock,
                                            const TaskRow& todo, const DateTime& now);
// "n" or "n/e": a sub-todo its own, a parent its own plus all its sub-todos' pomodoros against
// its own estimate; none without either.
std::optional<std::string> pomodoroBadge(const TaskRow& todo, const std::vector<TaskRow>& children, bool isSubtask);
// "c/n sub-todos"; none without sub-todos.
std::optional<std::string> subtaskCountText(const AppLocalizations& strings, const std::vector<TaskRow>& children);

enum class CompletionStep { uncomplete, complete, askFirst };
struct CompletionDecision {
  CompletionStep step;
  size_t openChildren = 0;
  bool operator==(const CompletionDecision&) const = default;
};
CompletionDecision decideCompletion(const TaskRow& todo, const std::vector<TaskRow>& children, bool isSubtask);

struct TaskMenuEntry {
  std::string value;  // "pin", "edit", "add_sub", "delete"
  std::string label;
  bool operator==(const TaskMenuEntry&) const = default;
};
std::vector<TaskMenuEntry> taskMenuEntries(const AppLocalizations& strings, const TaskRow& todo, bool isSubtask);

// The list for reorderSiblings after dropping the item at `oldIndex` on `newIndex` (counted
// without the item), the target kept within the item's pinned or unpinned part; none when the
// item ends where it was.
std::optional<std::vector<TaskRow>> reorderedSiblings(const std::vector<TaskRow>& list, size_t oldIndex,
                                                      size_t newIndex);

struct TaskListTexts {
  std::string current;
  std::string future;
  std::string errorPrefix;
  std::string overdue;
  std::string repeating;
  std::string unfinishedTitle;
  std::string notYet;
  std::string completeAll;
  // Accessible names of the completion circle (open, completed) and what the text area does.
  std::string markDone;
  std::string markNotDone;
  std::string edit;
};
TaskListTexts taskListTexts(const AppLocalizations& strings);
std::string sectionTitle(const std::string& name, size_t count);
// The question before completing a todo with open sub-todos.
std::string unfinishedChildrenText(const AppLocalizations& strings, size_t openChildren);

// The row that takes the keyboard focus when the focused todo `gone` left the list (completed,
// deleted): the next row of the order before that is still listed, else the nearest before it;
// none when no row is left or `gone` was not listed.
std::optional<std::string> focusAfterLeaving(const std::vector<std::string>& before,
                                             const std::vector<std::string>& after, const std::string& gone);

// What the tab remembers while it lives: whether "Future" is open, and which groups show their
// sub-todos, per section, forgotten when a todo leaves that section.
class TaskListViewState {
 public:
  bool futureExpanded() const { return _futureExpanded; }
  void toggleFuture() { _futureExpanded = !_futureExpanded; }
  bool childrenShown(bool future, const std::string& id) const;
  void toggleChildren(bool future, const std::string& id);
  void prune(const TaskGroups& groups);

 private:
  bool _futureExpanded = true;
  std::set<std::string> _shown[2];  // current, future
};

}  // namespace kelvara
