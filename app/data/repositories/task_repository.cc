#include "app/data/repositories/task_repository.h"

#include <stdexcept>
#include <utility>

#include "app/base/uuid.h"
#include "app/data/local/await_inline.h"
#include "app/data/models/calendar_date.h"
#include "app/data/models/hashtag_scanner.h"
#include "app/data/models/repeat_rule.h"
#include "app/data/models/series_timing.h"
#include "app/data/repositories/series_occurrence_ids.h"
#include "app/data/repositories/task_sort_order.h"

namespace kelvara {
namespace {

std::optional<Instant> instantOf(const std::optional<DateTime>& value) {
  return value ? std::optional<Instant>(value->instant()) : std::nullopt;
}

}  // namespace

// The two DAOs are built over the same database and clock that the repository holds by reference.
// None of the five referenced objects is owned here.
TaskRepository::TaskRepository(AppDatabase& db, const AuthSource& auth, const Clock& clock, Scheduler& scheduler,
                               ReminderScheduler& reminders)
    : _db(db),
      _auth(auth),
      _clock(clock),
      _scheduler(scheduler),
      _reminders(reminders),
      _tasks(db, clock),
      _series(db, clock) {}

// Joins in order with single commas: {"a","b"} gives "a,b", and an empty list gives the empty
// text.
std::string TaskRepository::encodeTags(const std::vector<std::string>& tags) {
  std::string text;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) text += ',';
    text += tags[i];
  }
  return text;
}

std::vector<std::string> TaskRepository::decodeTags(const std::optional<std::string>& text) {
  std::vector<std::string> tags;
  if (!text) return tags;
  size_t start = 0;
  // The <= lets an empty text, or one ending in a comma, take a final pass. Tracing "a,,b": "a" is
  // kept, the empty piece between the commas is skipped, then "b" ends at npos and the loop
  // breaks.
  while (start <= text->size()) {
    const size_t comma = text->find(',', start);
    const size_t end = comma == std::string::npos ? text->size() : comma;
    if (end > start) tags.push_back(text->substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return tags;
}

Task<TaskRow> TaskRepository::create(std::string title, NewTaskOptions options) {
  const auto alive = keepAlive();
  const bool repeats = options.repeatType && *options.repeatType != "none";
  if (repeats && options.parentId) {
    throw std::invalid_argument("Sub-tasks cannot repeat independently — repeats are parent-only. parentId=" +
                                *options.parentId + ", repeatType=" + *options.repeatType);
  }
  const Instant now = _clock.now();
  const ParsedTitle parsed = parseHashtags(title);
  std::optional<std::string> tags;
  if (!options.parentId && !parsed.tags.empty()) tags = encodeTags(parsed.tags);
  std::optional<int64_t> dueTime;
  // The due time is taken from the deadline only when the deadline is not date-only.
  if (options.deadline && !options.deadlineIsDateOnly) dueTime = minutesOfDay(*options.deadline);
  TasksCompanion row{
      .title = parsed.title,
      .notes = options.notes,
      .estimatedPomodoros = options.estimatedPomodoros,
      .createdAt = now,
      .updatedAt = now,
      .userId = _userId(),
      .parentId = options.parentId,
      .dueTime = dueTime,
      .reminderAt = instantOf(options.reminderAt),
      .tags = tags,
  };
  std::optional<TaskSeriesCompanion> seriesRow;
  if (repeats) {
    // A series whose first occurrence is this todo.
    const RepeatRule rule(*options.repeatType, options.repeatDays);
    const DateTime first = options.deadline ? calendarDateOf(*options.deadline)
                                            : rule.firstOnOrAfter(calendarDateOf(DateTime::localFromInstant(now)));
    const std::string seriesId = uuidV4();
    const SeriesTiming timing = SeriesTiming::fromOccurrence(first, dueTime, options.reminderAt);
    seriesRow = TaskSeriesCompanion{
        .id = seriesId,
        .userId = row.userId,
        .title = parsed.title,
        .notes = options.notes,
        .estimatedPomodoros = options.estimatedPomodoros,
        .tags = tags,
        .repeatType = *options.repeatType,
        .repeatDays = encodeRepeatDays(options.repeatDays),
        .dueTime = timing.dueTime,
        .reminderDaysBefore = timing.reminderDaysBefore,
        .reminderTime = timing.reminderTime,
        .endsOn = options.endsOn ? std::optional<std::string>(formatCalendarDate(*options.endsOn)) : std::nullopt,
        .maxCount = options.maxCount,
        .createdAt = now,
        .updatedAt = now,
    };
    // An occurrence's id is derived from the series id and its date, unlike a one-off's random id.
    // Its due date and occurrence date both start on the first day.
    row.id = occurrenceId(seriesId, first);
    row.dueDate = formatCalendarDate(first);
    row.occurrenceDate = formatCalendarDate(first);
    row.seriesId = seriesId;
  } else {
    row.id = uuidV4();
    row.dueDate = options.deadline ? std::optional<std::string>(formatCalendarDate(*options.deadline)) : std::nullopt;
  }
  const std::string id = row.id.value();
  // The series, the sort-order bound and the todo are read and written together: a series
  // never stays without its first occurrence, and two todos planted at once get distinct places.
  auto work = [this, &seriesRow, &row](Connection&) {
    if (seriesRow) awaitInline(_series.upsert(*seriesRow));
    row.sortOrder = _newTodoSortOrder(row.parentId.value());
    awaitInline(_tasks.upsert(row));
  };
  co_await _db.transaction(std::move(work));
  // Reads back the stored row, so the result and the reminder reflect what the database holds. A
  // row missing after commit raises logic_error.
  std::optional<TaskRow> stored = co_await _tasks.getById(id);
  if (!stored) throw std::logic_error("TaskRepository.create: todo " + id + " vanished after it was written");
  _syncReminder(*stored);
  _announceWrite();
  co_return std::move(*stored);
}

Task<void> TaskRepository::update(std::string id, TasksCompanion changes) {
  const auto alive = keepAlive();
  // The caller's updatedAt and syncedAt are replaced, so every update waits for upload.
  TasksCompanion change = _stamped(std::move(changes), _clock.now());
  co_await _tasks.partialUpdate(id, std::move(change));
  // The reminder follows the stored row, so a change to reminderAt, completion or deletion arms or
  // disarms it.
  if (std::optional<TaskRow> row = co_await _tasks.getById(id)) _syncReminder(*row);
  _announceWrite();
}

Task<void> TaskRepository::complete(std::string id) {
  const auto alive = keepAlive();
  const Instant now = _clock.now();
  auto work = [this, &id, now](Connection&) { return _completeInline(id, now); };
  ReminderSteps steps = co_await _db.transaction(std::move(work));
  _apply(steps);
  _announceWrite();
}

Task<void> TaskRepository::uncomplete(std::string id) {
  const auto alive = keepAlive();
  TasksCompanion change = _stamped(TasksCompanion{.isCompleted = false, .completedAt = std::nullopt}, _clock.now());
  co_await _tasks.partialUpdate(id, std::move(change));
  if (std::optional<TaskRow> row = co_await _tasks.getById(id)) _syncReminder(*row);
  _announceWrite();
}

Task<void> TaskRepository::completeWithChildren(std::string id) {
  const auto alive = keepAlive();
  const Instant now = _clock.now();
  auto work = [this, &id, now](Connection&) -> std::optional<ReminderSteps> {
    // An unknown id returns nullopt, which skips both the reminder steps and the announcement
    // below.
    if (!awaitInline(_tasks.getById(id))) return std::nullopt;
    awaitInline(_tasks.markChildrenCompleted(id, now, now));
    ReminderSteps steps;
    // Every child that getChildren returns is queued for cancellation, ahead of the parent's
    // completion steps.
    for (auto& child : awaitInline(_tasks.getChildren(id))) steps.cancel(std::move(child.id));
    steps.append(_completeInline(id, now));
    return steps;
  };
  std::optional<ReminderSteps> steps = co_await _db.transaction(std::move(work));
  if (!steps) co_return;
  _apply(*steps);
  _announceWrite();
}

Task<void> TaskRepository::deleteTask(std::string id) {
  const auto alive = keepAlive();
  const Instant now = _clock.now();
  auto work = [this, &id, now](Connection&) {
    // The row is read before the soft delete, so the roll-over still sees it as open and knows its
    // series.
    const std::optional<TaskRow> before = awaitInline(_tasks.getById(id));
    ReminderSteps steps;
    for (auto& child : awaitInline(_tasks.getChildren(id))) steps.cancel(std::move(child.id));
    steps.cancel(id);
    awaitInline(_tasks.softDelete(id, now));
    // Before the sub-todos go, so that the next occurrence receives copies of them.
    if (before && !before->isCompleted) steps.append(_rollOver(*before, now));
    awaitInline(_tasks.softDeleteChildren(id, now));
    return steps;
  };
  ReminderSteps steps = co_await _db.transaction(std::move(work));
  _apply(steps);
  _announceWrite();
}

Task<void> TaskRepository::deleteMany(std::vector<std::string> ids) {
  const auto alive = keepAlive();
  // Each id runs its own transaction and announcement, awaited one after another.
  for (auto& id : ids) co_await deleteTask(std::move(id));
}

Task<void> TaskRepository::togglePin(std::string id, bool pinned) {
  const auto alive = keepAlive();
  const std::optional<TaskRow> todo = co_await _tasks.getById(id);
  const std::optional<std::string> parentId = todo ? todo->parentId : std::nullopt;
  const std::optional<int64_t> highest = co_await _tasks.getMaxSortOrder(pinned, parentId);
  TasksCompanion change =
      _stamped(TasksCompanion{.isPinned = pinned, .sortOrder = sortOrderAbove(highest)}, _clock.now());
  co_await _tasks.partialUpdate(id, std::move(change));
  _announceWrite();
}

Task<void> TaskRepository::reorderSiblings(std::vector<TaskRow> ordered) {
  const auto alive = keepAlive();
  co_await _tasks.updateSortOrders(siblingSortOrders(ordered));
  _announceWrite();
}

Task<void> TaskRepository::setCompletedPomodoros(std::string id, int64_t count) {
  const auto alive = keepAlive();
  // An unchanged count is no edit: stamping it would make the todo newer than edits other
  // devices made since it was pulled, and its upload would overwrite them.
  TasksCompanion change = _stamped(TasksCompanion{.completedPomodoros = count}, _clock.now());
  // Nor is it announced: an announcement starts another synchronisation run, which would recount
  // and announce again.
  auto work = [this, &id, &change, count](Connection&) {
    // The stored count is checked inside the same transaction as the write, so both see the same
    // row. An unknown id writes nothing.
    const auto row = awaitInline(_tasks.getById(id));
    if (!row || row->completedPomodoros == count) return false;
    awaitInline(_tasks.partialUpdate(id, change));
    return true;
  };
  if (co_await _db.transaction(std::move(work))) _announceWrite();
}

Task<void> TaskRepository::claimOrphans(std::string userId) {
  const auto alive = keepAlive();
  const Instant now = _clock.now();
  auto work = [this, &userId, now](Connection&) {
    const int64_t todos = awaitInline(_tasks.claimOrphans(userId, now));
    return todos + awaitInline(_series.claimOrphans(userId, now));
  };
  const int64_t changed = co_await _db.transaction(std::move(work));
  if (changed > 0) _announceWrite();
}

Task<void> TaskRepository::rescheduleAllReminders() {
  const auto alive = keepAlive();
  // Only reminders change here: nothing is written, so nothing is announced.
  const std::vector<TaskRow> open = co_await _tasks.getAllActive(_userId());
  for (const auto& todo : open) _syncReminder(todo);
}

Task<std::vector<TaskRow>> TaskRepository::getMissedReminders() {
  const auto alive = keepAlive();
  co_return co_await _tasks.getMissedReminders(_userId());
}

Task<void> TaskRepository::markReminded(std::vector<std::string> ids) { co_await _tasks.markReminded(std::move(ids)); }

Task<std::optional<TaskRow>> TaskRepository::getById(std::string id) {
  const auto alive = keepAlive();
  co_return co_await _tasks.getById(std::move(id));
}

Task<std::optional<TaskSeriesRow>> TaskRepository::getSeries(std::string id) {
  const auto alive = keepAlive();
  co_return co_await _series.getById(std::move(id));
}

Task<std::vector<TaskRow>> TaskRepository::getAllActive(std::optional<std::string> userId) {
  const auto alive = keepAlive();
  // An explicit user id wins. Otherwise the current owner is used, which may be absent and then
  // selects the owner-less rows.
  std::optional<std::string> owner = userId ? std::move(userId) : _userId();
  co_return co_await _tasks.getAllActive(std::move(owner));
}

Task<std::vector<TaskRow>> TaskRepository::activeChildrenOf(std::string id) {
  const auto alive = keepAlive();
  co_return co_await _tasks.getActiveChildren(std::move(id));
}

Task<std::map<std::string, TaskRow>> TaskRepository::tasksForIds(std::set<std::string> ids) {
  const auto alive = keepAlive();
  std::map<std::string, TaskRow> byId;
  std::vector<std::string> list(ids.begin(), ids.end());
  std::vector<TaskRow> rows = co_await _tasks.getByIds(std::move(list));
  for (auto& row : rows) {
    // The key is copied before the row is moved into the map, because the moved-from row's id may
    // no longer hold it.
    std::string key = row.id;
    byId.insert_or_assign(std::move(key), std::move(row));
  }
  co_return byId;
}

Task<std::vector<TaskRow>> TaskRepository::getCompletedByDateRange(Instant from, Instant to) {
  const auto alive = keepAlive();
  co_return co_await _tasks.getCompletedByDateRange(from, to, _userId());
}

WatchedQuery<std::vector<TaskRow>> TaskRepository::watchAll(std::optional<std::string> owner) {
  return _tasks.watchAll(std::move(owner));
}

Task<std::vector<TaskRow>> TaskRepository::getPendingSync() { co_return co_await _tasks.getPendingSync(); }

Task<std::vector<TaskSeriesRow>> TaskRepository::getPendingSeriesSync() { co_return co_await _series.getPendingSync(); }

Task<int64_t> TaskRepository::clearSyncedAtWhereTagsPresent() {
  const auto alive = keepAlive();
  co_return co_await _tasks.clearSyncedAtWhereTagsPresent();
}

// Remote rows go straight to the DAO: no stamp, no reminder change and no announcement.
Task<void> TaskRepository::applyFromRemote(TasksCompanion change) { co_await _tasks.upsert(std::move(change)); }

Task<void> TaskRepository::applySeriesFromRemote(TaskSeriesCompanion change) {
  const auto alive = keepAlive();
  co_await _series.upsert(std::move(change));
}

void TaskRepository::_syncReminder(const TaskRow& todo) {
  if (todo.reminderAt && !todo.isCompleted && !todo.deletedAt && *todo.reminderAt > _clock.now()) {
    _reminders.scheduleReminder(todo.id, todo.title, decodeTags(todo.tags), todo.parentId.has_value(),
                                *todo.reminderAt);
  } else {
    _reminders.cancelReminder(todo.id);
  }
}

void TaskRepository::_apply(const ReminderSteps& steps) {
  // Steps run in recorded order: a step carrying a row re-syncs that row, and any other step
  // cancels by id.
  for (const auto& step : steps.steps) {
    if (step.sync) {
      _syncReminder(*step.sync);
    } else {
      _reminders.cancelReminder(step.cancelId);
    }
  }
}

void TaskRepository::_announceWrite() {
  // The posted callback holds only a weak reference. If the stream is gone when the main loop runs
  // the callback, nothing is emitted.
  std::weak_ptr<EventStream<>> writes = _writes;
  _scheduler.post([writes] {
    if (auto stream = writes.lock()) stream->emit();
  });
}

TaskRepository::ReminderSteps TaskRepository::_completeInline(const std::string& id, Instant now) {
  // The pre-completion row drives the roll-over. For an unknown id the update touches nothing and
  // only a cancel is queued.
  const std::optional<TaskRow> before = awaitInline(_tasks.getById(id));
  awaitInline(_tasks.partialUpdate(id, _stamped(TasksCompanion{.isCompleted = true, .completedAt = now}, now)));
  ReminderSteps steps;
  steps.cancel(id);
  if (before) steps.append(_rollOver(*before, now));
  return steps;
}

TaskRepository::ReminderSteps TaskRepository::_rollOver(const TaskRow& todo, Instant now) {
  // Only series occurrences roll over, and only while their series exists, is not ended and is not
  // deleted.
  if (!todo.seriesId) return {};
  const std::optional<TaskSeriesRow> series = awaitInline(_series.getById(*todo.seriesId));
  if (!series || series->endedAt || series->deletedAt) return {};
  return _generateNextOccurrence(todo, *series, now);
}

void TaskRepository::_writeTask(const std::string& id, TasksCompanion changes, Instant now) {
  awaitInline(_tasks.partialUpdate(id, _stamped(std::move(changes), now)));
}

int64_t TaskRepository::_newTodoSortOrder(const std::optional<std::string>& parentId) {
  return sortOrderBelow(awaitInline(_tasks.getMinSortOrder(parentId)));
}

}  // namespace kelvara
