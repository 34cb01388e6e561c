#include "app/features/tasks/task_list_model.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/base/log.h"
#include "app/features/tasks/reminder_model.h"
#include "app/features/tasks/task_deadline_buckets.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_zh.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {
namespace {

// The deadline, or none without one or when the stored date does not parse.
std::optional<DateTime> readableDeadline(const TaskRow& todo) {
  // Every exception from dueLocal is caught, so any failure to read the date is treated like a
  // missing deadline.
  try {
    return todo.dueLocal();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

TaskGroups groupTasks(const std::vector<TaskRow>& todos, const DateTime& now) {
  TaskGroups groups;
  std::vector<const TaskRow*> parents;
  std::vector<const TaskRow*> children;
  for (const TaskRow& todo : todos) {
    if (todo.deletedAt) continue;
    if (todo.parentId) {
      children.push_back(&todo);
    } else if (!todo.isCompleted) {
      parents.push_back(&todo);
    }
  }
  // Each parent's sub-todos in their order, in a list of their exact number.
  std::stable_sort(children.begin(), children.end(),
                   [](const TaskRow* a, const TaskRow* b) { return *a->parentId < *b->parentId; });
  // After the stable sort, equal parentIds sit next to each other in input order. Each pass takes
  // one run, e.g. parents B,A,B sort to A,B,B and give the runs [A] and [B,B].
  for (auto first = children.begin(); first != children.end();) {
    // The run ends at the first child whose parentId differs from the run's first child.
    auto last = std::find_if(first, children.end(), [&](const TaskRow* c) { return *c->parentId != *(*first)->parentId; });
    std::vector<TaskRow>& siblings = groups.childrenByParent[*(*first)->parentId];
    siblings.reserve(static_cast<size_t>(last - first));
    for (; first != last; ++first) siblings.push_back(**first);
  }
  // Each open todo is copied once, into the list it ends in.
  DeadlineOrder order = deadlineOrder(parents, now);
  // deadlineOrder returns indexes into `parents`, so only the parents it lists in current or
  // future are copied, in its order.
  groups.current.reserve(order.current.size());
  for (size_t i : order.current) groups.current.push_back(*parents[i]);
  groups.future.reserve(order.future.size());
  for (size_t i : order.future) groups.future.push_back(*parents[i]);
  groups.overdueIds = std::move(order.overdueIds);
  return groups;
}

DeadlineTone deadlineTone(const TaskRow& todo, const DateTime& now) {
  if (todo.isCompleted) return DeadlineTone::hint;
  const std::optional<DateTime> due = readableDeadline(todo);
  if (!due) return DeadlineTone::hint;
  DateTime effective = *due;
  // A whole-day deadline counts until the next local midnight. For example, due on the 10th with
  // now at 15:00 on the 10th gives 00:00 on the 11th, so 9 hours are left and the tone is warning.
  if (todo.isAllDay()) {
    const DateTime day = due->toLocal();
    effective = DateTime::local(day.year(), day.month(), day.day() + 1);
  }
  if (!effective.isAfter(now)) return DeadlineTone::error;
  // duration_cast truncates. With 23h59m left the count is 23, so the tone is warning. With 24h30m
  // left the count is 24, so the tone is hint.
  const auto hoursLeft = std::chrono::duration_cast<std::chrono::hours>(effective.instant() - now.instant()).count();
  return hoursLeft < 24 ? DeadlineTone::warning : DeadlineTone::hint;
}

const char* deadlineToneColorName(DeadlineTone tone) {
  switch (tone) {
    case DeadlineTone::error: return "kv_error";
    case DeadlineTone::warning: return "kv_warning";
    // A hint, or any value no case matches, falls through to the hint colour below.
    case DeadlineTone::hint: break;
  }
  return "kv_hint";
}

std::optional<std::string> taskDueText(const TaskRow& todo, const ClockStyle& clock) {
  const std::optional<DateTime> due = readableDeadline(todo);
  if (!due) return std::nullopt;
  const DateTime local = due->toLocal();
  return todo.isAllDay() ? formatMonthDay(local) : formatMonthDayTime(local, clock);
}

std::optional<std::string> taskReminderText(const AppLocalizations& strings, const ClockStyle& clock,
                                            const TaskRow& todo, const DateTime& now) {
  if (!todo.reminderAt) return std::nullopt;
  // reminderAt is stored as an instant and is shown in local time.
  const DateTime reminder = DateTime::localFromInstant(*todo.reminderAt);
  const std::string time = formatHourMinute(reminder, clock);
  if (const std::optional<DateTime> due = readableDeadline(todo)) {
    const bool chinese = isChineseStrings(strings);
    // Only offsets of 0, 1 and 7 days to a readable deadline get a relative label. Any other
    // offset falls through to an absolute time.
    switch (reminderDaysBetween(reminder, *due)) {
      case 0: return std::string(chinese ? "当天" : "Same day") + " " + time;
      case 1: return std::string(chinese ? "前一天" : "1 day before") + " " + time;
      case 7: return std::string(chinese ? "提前一周" : "1 week before") + " " + time;
      default: break;
    }
  }
  // A reminder on today's local date shows only the time of day.
  if (reminder.startOfDay() == now.toLocal().startOfDay()) return time;
  return formatMonthDayTime(reminder, clock);
}

std::optional<std::string> pomodoroBadge(const TaskRow& todo, const std::vector<TaskRow>& children, bool isSubtask) {
  int64_t completed = todo.completedPomodoros;
  if (!isSubtask) {
    for (const TaskRow& child : children) completed += child.completedPomodoros;
  }
  if (!todo.estimatedPomodoros && completed == 0) return std::nullopt;
  if (!todo.estimatedPomodoros) return std::to_string(completed);
  return std::to_string(completed) + "/" + std::to_string(*todo.estimatedPomodoros);
}

std::optional<std::string> subtaskCountText(const AppLocalizations& strings, const std::vector<TaskRow>& children) {
  if (children.empty()) return std::nullopt;
  const auto done = std::count_if(children.begin(), children.end(), [](const TaskRow& c) { return c.isCompleted; });
  return std::to_string(done) + "/" + std::to_string(children.size()) +
         (isChineseStrings(strings) ? " 小土豆" : " sub-todos");
}

CompletionDecision decideCompletion(const TaskRow& todo, const std::vector<TaskRow>& children, bool isSubtask) {
  if (todo.isCompleted) return {CompletionStep::uncomplete};
  if (isSubtask) return {CompletionStep::complete};
  const auto open = static_cast<size_t>(
      std::count_if(children.begin(), children.end(), [](const TaskRow& c) { return !c.isCompleted; }));
  if (open == 0) return {CompletionStep::complete};
  return {CompletionStep::askFirst, open};
}

std::vector<TaskMenuEntry> taskMenuEntries(const AppLocalizations& strings, const TaskRow& todo, bool isSubtask) {
  const bool chinese = isChineseStrings(strings);
  std::vector<TaskMenuEntry> entries;
  entries.push_back({"pin", todo.isPinned ? (chinese ? "取消置顶" : "Unpin") : (chinese ? "置顶" : "Pin")});
  entries.push_back({"edit", chinese ? "编辑" : "Edit"});
  if (!isSubtask) entries.push_back({"add_sub", chinese ? "添加小土豆" : "Add sub-todo"});
  entries.push_back({"delete", chinese ? "删除" : "Delete"});
  return entries;
}

std::optional<std::vector<TaskRow>> reorderedSiblings(const std::vector<TaskRow>& list, size_t oldIndex,
                                                      size_t newIndex) {
  // The clamping below expects pinned rows to come first in `list`.
  if (list.empty() || oldIndex >= list.size()) return std::nullopt;
  const size_t pinned =
      static_cast<size_t>(std::count_if(list.begin(), list.end(), [](const TaskRow& t) { return t.isPinned; }));
  size_t target = newIndex;
  // For example, with 5 rows and 2 pinned, moving pinned row 0 to 4 caps the target at 1. Moving
  // unpinned row 4 to 0 raises the target to 2.
  if (list[oldIndex].isPinned) {
    target = std::min(target, pinned == 0 ? 0 : pinned - 1);
  } else {
    target = std::clamp(target, pinned, list.size() - 1);
  }
  // A drop clamped back onto its own place returns none, so nothing is written.
  if (target == oldIndex) return std::nullopt;
  std::vector<TaskRow> ordered = list;
  TaskRow moved = ordered[oldIndex];
  ordered.erase(ordered.begin() + static_cast<std::ptrdiff_t>(oldIndex));
  // After the erase the vector has one row fewer, and the min keeps the insert position within it.
  ordered.insert(ordered.begin() + static_cast<std::ptrdiff_t>(std::min(target, ordered.size())), std::move(moved));
  return ordered;
}

TaskListTexts taskListTexts(const AppLocalizations& strings) {
  // The strings are aggregate-initialised, so their order must follow the fields of TaskListTexts.
  if (isChineseStrings(strings)) {
    return {"当下", "未来", "错误: ", "已过DDL", "重复", "还有未完成的子土豆", "先不完成", "一起完成",
            "标记完成", "标记未完成", "编辑"};
  }
  return {"Current", "Future", "Error: ", "Overdue", "Repeating", "Unfinished sub-todos", "Not yet", "Complete all",
          "Mark done", "Mark not done", "Edit"};
}

std::string sectionTitle(const std::string& name, size_t count) { return name + " (" + std::to_string(count) + ")"; }

std::string unfinishedChildrenText(const AppLocalizations& strings, size_t openChildren) {
  const std::string n = std::to_string(openChildren);
  if (isChineseStrings(strings)) return "这个土豆下还有 " + n + " 个子土豆未完成，是否一起标记完成？";
  // The singular sentence hardcodes "1", so it is used only when the count is exactly 1 and the
  // locale rule also says one.
  if (pluralCategory(strings.localeName(), static_cast<int64_t>(openChildren)) == PluralCategory::one &&
      openChildren == 1) {
    return "This todo has 1 unfinished sub-todo. Mark it complete too?";
  }
  return "This todo has " + n + " unfinished sub-todos. Mark them complete too?";
}

// _shown is indexed by the bool: false (0) is current, true (1) is future.
bool TaskListViewState::childrenShown(bool future, const std::string& id) const { return _shown[future].count(id) > 0; }

void TaskListViewState::toggleChildren(bool future, const std::string& id) {
  auto& shown = _shown[future];
  // When erase removed nothing the id was not shown, so it is inserted.
  if (!shown.erase(id)) shown.insert(id);
}

void TaskListViewState::prune(const TaskGroups& groups) {
  const std::vector<TaskRow>* sections[2] = {&groups.current, &groups.future};
  for (int s = 0; s < 2; ++s) {
    std::set<std::string> kept;
    for (const TaskRow& todo : *sections[s]) {
      if (_shown[s].count(todo.id)) kept.insert(todo.id);
    }
    _shown[s] = std::move(kept);
  }
}

std::optional<std::string> focusAfterLeaving(const std::vector<std::string>& before,
                                             const std::vector<std::string>& after, const std::string& gone) {
  const auto at = std::find(before.begin(), before.end(), gone);
  if (at == before.end()) return std::nullopt;
  auto listed = [&after](const std::string& id) { return std::find(after.begin(), after.end(), id) != after.end(); };
  // For example, with before [a,b,c,d], after [a,d] and gone b, c is skipped because it is
  // unlisted, and d is returned.
  if (auto next = std::find_if(at + 1, before.end(), listed); next != before.end()) return *next;
  // make_reverse_iterator(at) starts at the row just before `gone` and walks back to the front.
  auto previous = std::find_if(std::make_reverse_iterator(at), before.rend(), listed);
  if (previous != before.rend()) return *previous;
  return std::nullopt;
}

}  // namespace kelvara
