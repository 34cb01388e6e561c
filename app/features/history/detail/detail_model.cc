#include "app/features/history/detail/detail_model.h"

#include "app/base/date_time.h"
#include "app/data/repositories/task_repository.h"
#include "app/features/history/core/history_reads.h"
#include "app/features/history/core/history_state.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {
namespace {

DetailRecords recordsWhere(const HistoryState& state, const std::function<bool(Instant)>& inside) {
  DetailRecords records;
  for (const auto& session : state.rows().workSessions) {
    if (inside(session.startedAt)) records.sessions.push_back(session);
  }
  for (const auto& todo : state.rows().completedTasks) {
    if (todo.completedAt && inside(*todo.completedAt)) records.todos.push_back(todo);
  }
  return records;
}

}  // namespace

DetailRecords rangeDetailRecords(const HistoryState& state, const AppLocalizations& strings) {
  if (const Bucket* bucket = state.lockedBucket()) {
    // The bucket's end is exclusive, so a record stamped exactly at the end belongs to the next
    // bucket.
    const Instant start = bucket->start, end = bucket->end;
    DetailRecords records = recordsWhere(state, [&](Instant t) { return start <= t && t < end; });
    records.title = strings.rangeDetailSheetTitle(state.bucketDisplayLabel(strings, *bucket));
    return records;
  }
  const InstantRange period = state.currentPeriodRange();
  // The period's end counts as inside it, so one second is added to keep a record stamped exactly
  // at the end.
  const Instant end = period.end + std::chrono::seconds(1);
  DetailRecords records = recordsWhere(state, [&](Instant t) { return period.start <= t && t < end; });
  records.title = strings.rangeDetailSheetTitle(state.periodDisplayLabel(strings));
  return records;
}

DetailRecords dayDetailRecords(const HistoryState& state, const AppLocalizations& strings,
                               std::chrono::year_month_day day) {
  // The filter is by local calendar date alone, whatever the mode or lock.
  DetailRecords records = recordsWhere(state, [&](Instant t) { return localDateOf(t) == day; });
  records.title = strings.formatLongDate(day);
  return records;
}

Task<DetailLookups> lookUpDetail(std::shared_ptr<HistoryReads> reads, std::vector<PomodoroSession> sessions,
                                 std::vector<TaskRow> todos) {
  std::unordered_map<std::string, std::vector<std::string>> linked;
  // With no sessions, the link read is skipped entirely.
  if (!sessions.empty()) {
    std::vector<std::string> ids;
    for (const auto& session : sessions) ids.push_back(session.id);
    for (const auto& link : co_await reads->linksOfSessions(std::move(ids))) {
      // Each session collects all its links, in the order they were read.
      linked[link.sessionId].push_back(link.taskId);
    }
  }
  std::unordered_map<std::string, std::vector<std::string>> idsBySession;
  std::set<std::string> wanted;
  for (const auto& session : sessions) {
    std::vector<std::string> ids;
    if (auto it = linked.find(session.id); it != linked.end()) {
      ids = it->second;
    } else if (session.taskId) {
      ids.push_back(*session.taskId);
    }
    wanted.insert(ids.begin(), ids.end());
    if (!ids.empty()) idsBySession.emplace(session.id, std::move(ids));
  }
  std::set<std::string> parentIds;
  for (const auto& todo : todos) {
    if (todo.parentId) parentIds.insert(*todo.parentId);
  }
  wanted.insert(parentIds.begin(), parentIds.end());
  std::map<std::string, TaskRow> found;
  // The read is skipped when no id is wanted.
  if (!wanted.empty()) found = co_await reads->todosWithIds(wanted);
  DetailLookups lookups;
  for (auto& [sessionId, ids] : idsBySession) {
    std::vector<TaskRow> list;
    for (const auto& id : ids) {
      // Ids the read did not return are dropped, and a session whose ids all went missing gets no
      // entry.
      if (auto it = found.find(id); it != found.end()) list.push_back(it->second);
    }
    if (!list.empty()) lookups.todosBySession.emplace(sessionId, std::move(list));
  }
  for (const auto& id : parentIds) {
    if (auto it = found.find(id); it != found.end()) lookups.parents.emplace(id, it->second);
  }
  co_return lookups;
}

Instant todoListTime(const TaskRow& todo) { return todo.completedAt.value_or(todo.updatedAt); }

std::string clockText(Instant t, const ClockStyle& clock) {
  const DateTime local = DateTime::localFromInstant(t);
  return formatTimeOfDay(clock, TimeOfDay{local.hour(), local.minute()});
}

std::string sessionRowTitle(const AppLocalizations& strings, const PomodoroSession& session) {
  // An empty note falls back to the minutes title, as a missing one does.
  if (session.note && !session.note->empty()) return *session.note;
  return strings.pomodoroMinutes(static_cast<int>(session.durationMinutes));
}

std::string sessionRowTime(const PomodoroSession& session, const ClockStyle& clock) {
  // A session with no end time shows a dash in place of its end.
  return clockText(session.startedAt, clock) + "-" + (session.endedAt ? clockText(*session.endedAt, clock) : "—");
}

std::vector<TitleRun> todoTitleRuns(const TaskRow& todo) {
  if (todo.parentId) return {{todo.title, false}};
  return tagPrefixedTitleRuns(TaskRepository::decodeTags(todo.tags), todo.title);
}

std::vector<TitleRun> potatoNameRuns(const std::vector<TaskRow>& todos) {
  std::vector<TitleRun> runs;
  if (todos.empty()) return runs;
  runs = todoTitleRuns(todos[0]);
  if (todos.size() == 2) {
    runs.push_back({", ", false});
    for (auto& run : todoTitleRuns(todos[1])) runs.push_back(std::move(run));
  } else if (todos.size() > 2) {
    runs.push_back({" +" + std::to_string(todos.size() - 1), false});
  }
  return runs;
}

void DetailSelection::exit() {
  _selecting = false;
  _sessions.clear();
  _todos.clear();
}

void DetailSelection::toggle(const std::string& id) {
  auto& set = _shownSet();
  // erase returns 0 when the id was absent, so the same call both adds and removes.
  if (!set.erase(id)) set.insert(id);
}

void DetailSelection::toggleAll() {
  auto& set = _shownSet();
  // Counts are compared, not ids. With 3 visible and 3 selected, the set is cleared; otherwise it
  // becomes exactly the visible ids.
  const bool all = set.size() == visibleIds().size();
  set.clear();
  if (!all) set.insert(visibleIds().begin(), visibleIds().end());
}

void DetailSelection::removeTodos(const std::vector<std::string>& ids, bool endSelectionWhenEmpty) {
  for (const auto& id : ids) {
    std::erase(_todoIds, id);
    _todos.erase(id);
  }
  // selected() is the shown segment's set, so while sessions are shown, selection ends only if no
  // session is selected.
  if (endSelectionWhenEmpty && selected().empty()) _selecting = false;
}

std::vector<DetailRow> pomodoroDetailRows(const AppLocalizations& strings, const ClockStyle& clock,
                                          const PomodoroSession& session, const std::vector<TaskRow>& todos,
                                          const std::optional<std::string>& note) {
  const std::string& locale = strings.localeName();
  const auto start = localDateOf(session.startedAt);
  // The date and start time come first, then an en dash and the end time, or a dash when there is
  // no end.
  std::string time = formatDateSkeleton(locale, "yMd", start) + " " + clockText(session.startedAt, clock) + " – ";
  time += session.endedAt ? clockText(*session.endedAt, clock) : "—";
  std::string status = session.status;
  // Only these two status values are translated; any other is shown as stored.
  if (status == "completed") status = strings.sessionStatusCompleted();
  if (status == "abandoned") status = strings.sessionStatusAbandoned();
  std::vector<DetailRow> rows;
  rows.push_back({strings.timeLabel(), {{time, false}}});
  rows.push_back({strings.durationLabel(), {{strings.minutesLabel(static_cast<int>(session.durationMinutes)), false}}});
  rows.push_back({strings.typeLabel(),
                  {{session.type == "break" ? strings.sessionTypeBreak() : strings.sessionTypeWork(), false}}});
  rows.push_back({strings.statusLabel(), {{status, false}}});
  rows.push_back({strings.attributedPotatoLabel(),
                  todos.empty() ? std::vector<TitleRun>{{strings.noAttribution(), false}} : potatoNameRuns(todos)});
  // The note passed in is shown, not the session's own note.
  rows.push_back({strings.noteLabel(), {{note && !note->empty() ? *note : strings.noNote(), false}}});
  return rows;
}

}  // namespace kelvara
