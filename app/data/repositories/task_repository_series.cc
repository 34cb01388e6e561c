// The repeating-series operations of TaskRepository: next occurrences with copies of their
// sub-todos, converting a one-off todo, and editing, ending and deleting a whole series.

#include <stdexcept>
#include <utility>

#include "app/base/uuid.h"
#include "app/data/local/await_inline.h"
#include "app/data/local/settings_dao.h"
#include "app/data/models/calendar_date.h"
#include "app/data/models/repeat_rule.h"
#include "app/data/models/series_timing.h"
#include "app/data/repositories/series_occurrence_ids.h"
#include "app/data/repositories/series_occurrence_rules.h"
#include "app/data/repositories/task_repository.h"
#include "app/data/repositories/task_sort_order.h"
#include "app/data/sync/series_edit_marks.h"

namespace kelvara {
namespace {

// One calendar day in seconds, used by daysBetween.
constexpr int64_t kSecondsPerDay = 86'400;

std::optional<Instant> instantOf(const std::optional<DateTime>& value) {
  return value ? std::optional<Instant>(value->instant()) : std::nullopt;
}

std::optional<DateTime> localOf(const std::optional<Instant>& instant) {
  return instant ? std::optional<DateTime>(DateTime::localFromInstant(*instant)) : std::nullopt;
}

// Whole days from one calendar date to another (both UTC midnights): negative when `to` is earlier.
int64_t daysBetween(const DateTime& from, const DateTime& to) {
  // The division is exact for midnights. A gap of 172,800 seconds gives 2, and -86,400 gives -1.
  return (toUnixSeconds(to.instant()) - toUnixSeconds(from.instant())) / kSecondsPerDay;
}

// The value in the change set when it holds one for the column (NULL included), else the stored one.
template <typename T>
T pick(const Value<T>& change, const T& stored) {
  // A change that sets a column to NULL therefore clears it, rather than falling back to the
  // stored value.
  return change.present() ? change.value() : stored;
}

// The local calendar date of now: the "today" against which rules pick dates.
DateTime today(Instant now) { return calendarDateOf(DateTime::localFromInstant(now)); }

// The same values in every column but the change stamp.
bool sameValues(TaskRow a, const TaskRow& b) {
  // a is taken by value so its stamp columns can be overwritten with b's before the whole-row
  // comparison.
  a.updatedAt = b.updatedAt;
  a.syncedAt = b.syncedAt;
  return a == b;
}

}  // namespace

TaskRepository::ReminderSteps TaskRepository::_generateNextOccurrence(const TaskRow& todo, const TaskSeriesRow& series,
                                                                      Instant now) {
  const std::optional<std::string>& anchor = todo.occurrenceDate ? todo.occurrenceDate : todo.dueDate;
  if (!anchor) return {};
  // Only live occurrences count: a deleted one leaves its place to the next.
  if (series.maxCount && awaitInline(_tasks.countOccurrences(series.id)) >= *series.maxCount) return {};
  // nextAfter may find no later date, which also ends the roll-over.
  const std::optional<DateTime> next = series::ruleOf(series).nextAfter(parseCalendarDate(*anchor));
  if (!next) return {};
  const std::string nextText = formatCalendarDate(*next);
  // Calendar-date texts of the same width sort in date order; the end date itself is allowed.
  if (series.endsOn && nextText > *series.endsOn) return {};
  // One generated occurrence per series and date.
  if (awaitInline(_tasks.getOccurrenceOn(series.id, nextText))) return {};

  std::string id = occurrenceId(series.id, *next);
  while (awaitInline(_tasks.getById(id))) id = occurrenceIdAfterCollision(id);
  const std::optional<int64_t> highest = awaitInline(_tasks.getMaxSortOrder(todo.isPinned, std::nullopt));
  const TasksCompanion occurrence{
      .id = id,
      .title = series.title,
      .notes = series.notes,
      .estimatedPomodoros = series.estimatedPomodoros,
      .isPinned = todo.isPinned,
      .sortOrder = sortOrderAbove(highest),
      .createdAt = now,
      .updatedAt = now,
      .userId = todo.userId,
      .dueDate = nextText,
      .dueTime = series.dueTime,
      .reminderAt = instantOf(series::timingOf(series).reminderOn(*next)),
      .seriesId = series.id,
      .occurrenceDate = nextText,
      .tags = series.tags,
  };
  awaitInline(_tasks.upsert(occurrence));
  ReminderSteps steps;
  // The stored row is read back, so the reminder step uses the database's values.
  if (std::optional<TaskRow> stored = awaitInline(_tasks.getById(id))) steps.sync(std::move(*stored));
  steps.append(_duplicateChildren(todo.id, id, *next, now));
  return steps;
}

TaskRepository::ReminderSteps TaskRepository::_duplicateChildren(const std::string& oldParentId,
                                                                 const std::string& newParentId, const DateTime& date,
                                                                 Instant now) {
  const std::vector<TaskRow> children = awaitInline(_tasks.getChildren(oldParentId));
  if (children.empty()) return {};
  // Pinned and unpinned copies get separate counters. Each starts above the highest order of its
  // group under the new parent and advances by kSortOrderStep per copy.
  int64_t pinnedOrder = sortOrderAbove(awaitInline(_tasks.getMaxSortOrder(true, newParentId)));
  int64_t unpinnedOrder = sortOrderAbove(awaitInline(_tasks.getMaxSortOrder(false, newParentId)));
  const std::string dateText = formatCalendarDate(date);

  std::vector<TasksCompanion> copies;
  std::vector<std::string> withReminder;
  for (const auto& child : children) {
    std::optional<std::string> dueDate;
    std::optional<Instant> reminderAt;
    // A child without a due date gets neither a due date nor a reminder in its copy, even if it
    // had a reminder.
    if (child.dueDate) {
      // The copy is due on the new day; a reminder keeps its distance in days and its time.
      dueDate = dateText;
      const SeriesTiming timing =
          SeriesTiming::fromOccurrence(parseCalendarDate(*child.dueDate), child.dueTime, localOf(child.reminderAt));
      reminderAt = instantOf(timing.reminderOn(date));
    }
    int64_t& order = child.isPinned ? pinnedOrder : unpinnedOrder;
    // The copy id is derived from the new parent and the original child's id.
    std::string copyId = subTodoCopyId(newParentId, child.id);
    if (reminderAt) withReminder.push_back(copyId);
    copies.push_back(TasksCompanion{
        .id = std::move(copyId),
        .title = child.title,
        .notes = child.notes,
        .estimatedPomodoros = child.estimatedPomodoros,
        .completedPomodoros = int64_t{0},
        .isCompleted = false,
        .completedAt = std::nullopt,
        .isPinned = child.isPinned,
        .sortOrder = order,
        .createdAt = now,
        .updatedAt = now,
        .userId = child.userId,
        .deletedAt = std::nullopt,
        .syncedAt = std::nullopt,
        .parentId = newParentId,
        .dueDate = dueDate,
        .dueTime = child.dueTime,
        .reminderAt = reminderAt,
        .lastRemindedAt = std::nullopt,
        .seriesId = std::nullopt,
        .occurrenceDate = std::nullopt,
        .tags = std::nullopt,
    });
    order += kSortOrderStep;
  }
  // All copies are written in one call. Only those with a reminder are read back for reminder
  // steps.
  awaitInline(_tasks.upsertMany(std::move(copies)));
  ReminderSteps steps;
  for (const auto& copyId : withReminder) {
    if (std::optional<TaskRow> copy = awaitInline(_tasks.getById(copyId))) steps.sync(std::move(*copy));
  }
  return steps;
}

std::vector<std::string> TaskRepository::_moveChildren(const std::string& parentId, int64_t days, Instant now) {
  std::vector<std::string> moved;
  // Only the children that getActiveChildren returns are moved. Each gets a stamped write, even
  // when it has no date or reminder to shift.
  for (const auto& child : awaitInline(_tasks.getActiveChildren(parentId))) {
    TasksCompanion change;
    if (child.dueDate) change.dueDate = formatCalendarDate(parseCalendarDate(*child.dueDate).plusDays(days));
    if (child.reminderAt) {
      // The same wall-clock time that many calendar days later (seconds dropped).
      const DateTime local = DateTime::localFromInstant(*child.reminderAt);
      change.reminderAt =
          DateTime::local(local.year(), local.month(), local.day() + days, local.hour(), local.minute()).instant();
    }
    _writeTask(child.id, std::move(change), now);
    moved.push_back(child.id);
  }
  // The ids are returned so the caller can re-sync their reminders after commit.
  return moved;
}

Task<TaskRow> TaskRepository::convertToOneOffToRepeat(std::string id, TasksCompanion changes, std::string repeatType,
                                                      std::vector<int64_t> repeatDays, std::optional<DateTime> endsOn,
                                                      std::optional<int64_t> maxCount) {
  const auto alive = keepAlive();
  const std::optional<TaskRow> todo = co_await _tasks.getById(id);
  // Both checks run before any write, so a failed conversion changes nothing.
  if (!todo) throw std::logic_error("TaskRepository.convertToOneOffToRepeat: task " + id + " not found");
  if (todo->parentId) throw std::logic_error("convertToOneOffToRepeat: expected a top-level one-off task");

  // Values from the same save take precedence over the stored row when deriving the first
  // occurrence and the series timing.
  const std::optional<std::string> dueDate = pick(changes.dueDate, todo->dueDate);
  const std::optional<int64_t> dueTime = pick(changes.dueTime, todo->dueTime);
  const std::optional<Instant> reminderAt = pick(changes.reminderAt, todo->reminderAt);
  const Instant now = _clock.now();
  // Without a due date, the first occurrence is the first rule day on or after today.
  const DateTime first =
      dueDate ? parseCalendarDate(*dueDate) : RepeatRule(repeatType, repeatDays).firstOnOrAfter(today(now));
  const SeriesTiming timing = SeriesTiming::fromOccurrence(first, dueTime, localOf(reminderAt));
  const std::string seriesId = uuidV4();
  const std::string firstText = formatCalendarDate(first);

  TaskSeriesCompanion seriesRow{
      .id = seriesId,
      .userId = todo->userId,
      .title = pick(changes.title, todo->title),
      .notes = pick(changes.notes, todo->notes),
      .estimatedPomodoros = pick(changes.estimatedPomodoros, todo->estimatedPomodoros),
      .tags = pick(changes.tags, todo->tags),
      .repeatType = repeatType,
      .repeatDays = encodeRepeatDays(repeatDays),
      .dueTime = timing.dueTime,
      .reminderDaysBefore = timing.reminderDaysBefore,
      .reminderTime = timing.reminderTime,
      .endsOn = endsOn ? std::optional<std::string>(formatCalendarDate(*endsOn)) : std::nullopt,
      .maxCount = maxCount,
      .createdAt = now,
      .updatedAt = now,
  };
  // The todo keeps its id and becomes the first occurrence.
  changes.dueDate = firstText;
  // The overrides are written into the caller's change set, so they replace whatever it gave for
  // those columns.
  changes.seriesId = seriesId;
  changes.occurrenceDate = firstText;
  auto work = [this, &seriesRow, &id, &changes, now](Connection&) {
    awaitInline(_series.upsert(seriesRow));
    _writeTask(id, changes, now);
  };
  co_await _db.transaction(std::move(work));

  std::optional<TaskRow> converted = co_await _tasks.getById(id);
  if (!converted) throw std::logic_error("TaskRepository.convertToOneOffToRepeat: task " + id + " not found");
  _syncReminder(*converted);
  _announceWrite();
  co_return std::move(*converted);
}

Task<void> TaskRepository::updateRepeatSeries(std::string seriesId, TaskSeriesCompanion changes) {
  const auto alive = keepAlive();
  const Instant now = _clock.now();
  auto work = [this, &seriesId, &changes, now](Connection&) {
    std::set<std::string> touched;
    const std::optional<TaskSeriesRow> oldSeries = awaitInline(_series.getById(seriesId));
    // An unknown series writes nothing, but _afterSeriesWrite still announces.
    if (!oldSeries) return touched;
    awaitInline(_series.partialUpdate(seriesId, _stamped(changes, now)));
    const std::optional<TaskSeriesRow> newSeries = awaitInline(_series.getById(seriesId));
    if (!newSeries) return touched;

    const RepeatRule rule = series::ruleOf(*newSeries);
    // Changes to the rule and the timing are judged by comparing the series as it was with the
    // series after the write.
    const bool ruleChanged = !rule.sameAs(series::ruleOf(*oldSeries));
    const SeriesTiming oldTiming = series::timingOf(*oldSeries);
    const SeriesTiming newTiming = series::timingOf(*newSeries);
    const bool timingChanged = oldTiming != newTiming;
    const DateTime todayDate = today(now);

    const std::vector<TaskRow> occurrences = awaitInline(_tasks.getOccurrences(seriesId));
    const SettingsDao settings(_db);
    // The edit marks are loaded from settings once and stored back only if their text changed.
    const SeriesEditMarks markedBefore = SeriesEditMarks::loadFrom(settings);
    SeriesEditMarks marks = markedBefore;
    // The days already taken, kept up to date as occurrences move.
    series::OccurrenceDays days;
    // Seeded from every occurrence, completed ones included, and updated as occurrences move.
    for (const auto& occurrence : occurrences) {
      if (occurrence.occurrenceDate)
        days.insert_or_assign(occurrence.id, parseCalendarDate(*occurrence.occurrenceDate));
    }

    for (const auto& occurrence : occurrences) {
      if (occurrence.isCompleted) continue;  // history stays as it was
      TasksCompanion change = series::sharedFieldChanges(occurrence, *oldSeries, *newSeries);
      std::optional<DateTime> d0;
      if (auto found = days.find(occurrence.id); found != days.end()) d0 = found->second;
      // An occurrence moves when it has no date, or when its date is not a day of the new rule
      // (firstOnOrAfter returns a later one). It also moves when the rule changed and its date
      // lies after today. An occurrence on an allowed day otherwise keeps that day.
      const bool mustMove = !d0 || rule.firstOnOrAfter(*d0) != *d0 || (ruleChanged && d0->isAfter(todayDate));
      const std::optional<DateTime> target =
          mustMove ? series::nextFreeDate(rule, todayDate, occurrence.id, occurrences, days, *newSeries) : d0;
      if (target && target != d0) {
        days.insert_or_assign(occurrence.id, *target);
        const std::string targetText = formatCalendarDate(*target);
        change.dueDate = targetText;
        change.occurrenceDate = targetText;
        // A moved occurrence takes the new series due time and reminder, dropping any individual
        // ones.
        change.dueTime = newTiming.dueTime;
        change.reminderAt = instantOf(newTiming.reminderOn(*target));
        if (d0) {
          for (auto& moved : _moveChildren(occurrence.id, daysBetween(*d0, *target), now)) touched.insert(moved);
        }
      } else if (d0 && timingChanged) {
        // Only values that the old series would have produced follow; individual ones stay.
        if (occurrence.dueDate == occurrence.occurrenceDate && occurrence.dueTime == oldTiming.dueTime) {
          change.dueTime = newTiming.dueTime;
        }
        // sameMinute compares the stored reminder with the one the old timing would give on that
        // day.
        if (series::sameMinute(occurrence.reminderAt, instantOf(oldTiming.reminderOn(*d0)))) {
          change.reminderAt = instantOf(newTiming.reminderOn(*d0));
        }
      }
      // Only an occurrence whose values change waits for upload, with what changed marked.
      awaitInline(_tasks.partialUpdate(occurrence.id, std::move(change)));
      std::optional<TaskRow> changed = awaitInline(_tasks.getById(occurrence.id));
      if (!changed || sameValues(*changed, occurrence)) continue;
      // An empty change set just applies the stamp, queuing the row for upload.
      _writeTask(occurrence.id, {}, now);
      changed = awaitInline(_tasks.getById(occurrence.id));
      // The marks record how this occurrence changed, from its rows before and after the edit.
      if (changed) marks.note(occurrence, *changed);
      touched.insert(occurrence.id);
    }
    if (marks.text() != markedBefore.text()) marks.storeIn(settings);
    return touched;
  };
  std::set<std::string> touched = co_await _db.transaction(std::move(work));
  co_await _afterSeriesWrite(std::move(touched));
}

Task<void> TaskRepository::endRepeatSeries(std::string seriesId, TaskSeriesCompanion changes,
                                           std::optional<std::string> dueDate, std::optional<int64_t> dueTime,
                                           std::optional<Instant> reminderAt) {
  const auto alive = keepAlive();
  const Instant now = _clock.now();
  auto work = [this, &seriesId, &changes, &dueDate, &dueTime, &reminderAt, now](Connection&) {
    std::set<std::string> touched;
    const std::optional<TaskSeriesRow> oldSeries = awaitInline(_series.getById(seriesId));
    if (!oldSeries) return touched;
    // The caller's changes are stamped and endedAt is set to now, which makes _rollOver stop
    // generating occurrences.
    TaskSeriesCompanion ending = _stamped(changes, now);
    ending.endedAt = now;
    awaitInline(_series.partialUpdate(seriesId, std::move(ending)));
    const std::optional<TaskSeriesRow> newSeries = awaitInline(_series.getById(seriesId));
    if (!newSeries) return touched;

    // The first open occurrence that getOccurrences returns is the one that takes the given
    // deadline and reminder.
    bool earliest = true;
    for (const auto& occurrence : awaitInline(_tasks.getOccurrences(seriesId))) {
      if (occurrence.isCompleted) continue;  // completed ones keep their link to the series
      TasksCompanion change = series::sharedFieldChanges(occurrence, *oldSeries, *newSeries);
      change.seriesId = std::nullopt;
      change.occurrenceDate = std::nullopt;
      if (earliest) {
        change.dueDate = dueDate;
        change.dueTime = dueTime;
        change.reminderAt = reminderAt;
        if (occurrence.dueDate && dueDate) {
          const int64_t shift = daysBetween(parseCalendarDate(*occurrence.dueDate), parseCalendarDate(*dueDate));
          for (auto& moved : _moveChildren(occurrence.id, shift, now)) touched.insert(moved);
        }
        earliest = false;
      }
      // Every open occurrence gets a stamped write, even when only the series link changes.
      _writeTask(occurrence.id, std::move(change), now);
      touched.insert(occurrence.id);
    }
    return touched;
  };
  std::set<std::string> touched = co_await _db.transaction(std::move(work));
  co_await _afterSeriesWrite(std::move(touched));
}

Task<void> TaskRepository::deleteRepeatSeries(std::string seriesId) {
  const auto alive = keepAlive();
  const Instant now = _clock.now();
  auto work = [this, &seriesId, now](Connection&) {
    // The series is soft-deleted with a stamp. For an unknown id this writes nothing, yet the
    // write is still announced.
    TaskSeriesCompanion deletion{.deletedAt = now};
    awaitInline(_series.partialUpdate(seriesId, _stamped(std::move(deletion), now)));
    ReminderSteps steps;
    for (const auto& occurrence : awaitInline(_tasks.getOccurrences(seriesId))) {
      if (occurrence.isCompleted) continue;  // the history keeps completed occurrences
      for (auto& child : awaitInline(_tasks.getChildren(occurrence.id))) steps.cancel(std::move(child.id));
      steps.cancel(occurrence.id);
      awaitInline(_tasks.softDelete(occurrence.id, now));
      awaitInline(_tasks.softDeleteChildren(occurrence.id, now));
    }
    return steps;
  };
  ReminderSteps steps = co_await _db.transaction(std::move(work));
  _apply(steps);
  _announceWrite();
}

Task<void> TaskRepository::_afterSeriesWrite(std::set<std::string> touched) {
  const auto alive = keepAlive();
  std::vector<std::string> ids(touched.begin(), touched.end());
  const std::vector<TaskRow> rows = co_await _tasks.getByIds(std::move(ids));
  for (const auto& row : rows) _syncReminder(row);
  // Announces even when nothing was touched.
  _announceWrite();
}

}  // namespace kelvara
