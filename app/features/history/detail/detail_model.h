#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/base/task.h"
#include "app/base/time.h"
#include "app/core/tagged_title.h"
#include "app/data/local/pomodoro_session_row.h"
#include "app/data/local/task_row.h"
#include "app/features/history/core/history_periods.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {

class AppLocalizations;
class HistoryReads;
class HistoryState;

// The records behind one figure of the warehouse, in their loaded order.
struct DetailRecords {
  std::string title;
  std::vector<PomodoroSession> sessions;
  std::vector<TaskRow> todos;
};

// The locked bucket's records in [start, end), else the current period's in
// [start, end + 1 s); titled "Details · " and the bucket's or the period's name.
DetailRecords rangeDetailRecords(const HistoryState& state, const AppLocalizations& strings);
// The records of one local calendar day, whatever is locked; titled with the long date.
DetailRecords dayDetailRecords(const HistoryState& state, const AppLocalizations& strings,
                               std::chrono::year_month_day day);

// What the sheet shows besides the records: each session's todos and the parents of the
// listed sub-todos.
struct DetailLookups {
  std::unordered_map<std::string, std::vector<TaskRow>> todosBySession;  // only non-empty lists
  std::unordered_map<std::string, TaskRow> parents;
};
// A session's todos are its links in the order read, else its own todo; one read of the
// todos by id (deleted ones too) serves them and the parents. No session, no link read.
Task<DetailLookups> lookUpDetail(std::shared_ptr<HistoryReads> reads, std::vector<PomodoroSession> sessions,
                                 std::vector<TaskRow> todos);

// One month of a list: its local first day at 00:00 and its items in their order.
template <typename T>
struct MonthSection {
  Instant month;
  std::vector<T> items;
};
// Sections by local year and month of dateOf(item), the latest month first; items keep
// their order within a month.
template <typename T>
std::vector<MonthSection<T>> groupByMonth(const std::vector<T>& items, const std::function<Instant(const T&)>& dateOf) {
  std::map<int64_t, std::vector<T>> byKey;
  for (const T& item : items) {
    const auto date = localDateOf(dateOf(item));
    byKey[static_cast<int>(date.year()) * 100 + static_cast<int>(static_cast<unsigned>(date.month()))].push_back(item);
  }
  std::vector<MonthSection<T>> sections;
  for (auto it = byKey.rbegin(); it != byKey.rend(); ++it) {
    const int year = static_cast<int>(it->first / 100), month = static_cast<int>(it->first % 100);
    sections.push_back({localMidnight(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(1)),
                        std::move(it->second)});
  }
  return sections;
}
// A todo is listed by its completion time, else its update time.
Instant todoListTime(const TaskRow& todo);

// The local time of day of `t` as `clock` writes it ("HH:mm" on the 24-hour clock).
std::string clockText(Instant t, const ClockStyle& clock);
// A session row's title: its note, or the minutes title when the note is absent or empty.
std::string sessionRowTitle(const AppLocalizations& strings, const PomodoroSession& session);
// "HH:mm-HH:mm", "—" for a missing end.
std::string sessionRowTime(const PomodoroSession& session, const ClockStyle& clock);
// One piece per todo (tags before a top-level title, a sub-todo plain): one piece; "a, b";
// three or more: the first, " +" and the number of the others.
std::vector<TitleRun> potatoNameRuns(const std::vector<TaskRow>& todos);
// The pieces of a todo's title: with its tags when top-level, plain for a sub-todo.
std::vector<TitleRun> todoTitleRuns(const TaskRow& todo);

// The sheet's segments and selection, without widgets.
enum class DetailSegment { sessions, todos };
class DetailSelection {
 public:
  DetailSelection(std::vector<std::string> sessionIds, std::vector<std::string> todoIds)
      : _sessionIds(std::move(sessionIds)), _todoIds(std::move(todoIds)) {}

  DetailSegment segment() const { return _segment; }
  void show(DetailSegment segment) { _segment = segment; }
  bool selecting() const { return _selecting; }
  void enter() { _selecting = true; }
  // Leaves selection mode and clears both sets.
  void exit();
  void toggle(const std::string& id);
  // All when not all are selected; none when all are.
  void toggleAll();
  // The shown segment's ids and selection.
  const std::vector<std::string>& visibleIds() const { return _segment == DetailSegment::sessions ? _sessionIds : _todoIds; }
  const std::set<std::string>& selected() const { return _segment == DetailSegment::sessions ? _sessions : _todos; }
  bool isSelected(const std::string& id) const { return selected().count(id) > 0; }
  bool allSelected() const { return !visibleIds().empty() && selected().size() == visibleIds().size(); }
  bool canSelectAll() const { return !visibleIds().empty(); }
  // Todos leave the list (marked not done): out of the ids and the selection; selection mode
  // ends when the shown segment's set is then empty.
  void removeTodos(const std::vector<std::string>& ids, bool endSelectionWhenEmpty);
  size_t sessionCount() const { return _sessionIds.size(); }
  size_t todoCount() const { return _todoIds.size(); }

 private:
  std::set<std::string>& _shownSet() { return _segment == DetailSegment::sessions ? _sessions : _todos; }

  std::vector<std::string> _sessionIds, _todoIds;
  std::set<std::string> _sessions, _todos;
  DetailSegment _segment = DetailSegment::sessions;
  bool _selecting = false;
};

// The six rows of the pomodoro detail dialog: label and value pieces.
struct DetailRow {
  std::string label;
  std::vector<TitleRun> value;
};
// Times of day as `clock` writes them.
std::vector<DetailRow> pomodoroDetailRows(const AppLocalizations& strings, const ClockStyle& clock,
                                          const PomodoroSession& session, const std::vector<TaskRow>& todos,
                                          const std::optional<std::string>& note);

}  // namespace kelvara
