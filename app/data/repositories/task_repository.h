#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/base/date_time.h"
#include "app/base/event_stream.h"
#include "app/base/scheduler.h"
#include "app/base/shared_lifetime.h"
#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/local/app_database.h"
#include "app/data/local/task_dao.h"
#include "app/data/local/task_row.h"
#include "app/data/local/task_series_dao.h"
#include "app/data/local/task_series_row.h"
#include "app/data/local/watched_query.h"
#include "app/data/repositories/reminder_scheduler.h"
#include "app/data/sync/auth_source.h"

namespace kelvara {

// What a new todo may carry besides its title; everything is optional.
struct NewTaskOptions {
  std::optional<std::string> notes;
  std::optional<int64_t> estimatedPomodoros;
  std::optional<std::string> parentId;  // a sub-todo of that todo
  // A local date-time: its day is the due date and, unless date-only, its time the due time.
  std::optional<DateTime> deadline;
  bool deadlineIsDateOnly = false;
  std::optional<DateTime> reminderAt;
  std::optional<std::string> repeatType;  // "daily", "weekly", "monthly", "yearly"; "none" or absent: one-off
  std::optional<std::vector<int64_t>> repeatDays;
  std::optional<DateTime> endsOn;  // the series' last date, inclusive
  std::optional<int64_t> maxCount;
};

// The one gateway through which the program changes todos, sub-todos and repeating series.
// It holds the rules above the data-access objects: ids, sort orders, tags taken from the
// title, completion with the roll-over of a series to its next occurrence, soft deletes
// with sub-todos, pins and reordering, the hand-over of owner-less rows at sign-in, and
// each todo's reminder kept in step with its row.
//
// Every local change is announced once on writes(), posted to the main loop after the
// whole operation (roll-over and reminders included) has finished; an operation that
// raises announces nothing. An operation that writes several rows writes them in one
// transaction; reminders are armed and disarmed only after it has committed. Unknown ids
// are no error: the writes change no row and still announce. Database errors propagate.
//
// The owner is whoever the AuthSource reports at each call: new rows take that user id,
// and the owner-scoped reads see that user's rows, or the owner-less ones while nobody is
// signed in. Sort-order bounds, occurrence lookups, sub-todo reads and rows still to
// upload see every owner.
class TaskRepository : public SharedLifetime {
 public:
  TaskRepository(AppDatabase& db, const AuthSource& auth, const Clock& clock, Scheduler& scheduler,
                 ReminderScheduler& reminders);
  TaskRepository(const TaskRepository&) = delete;
  TaskRepository& operator=(const TaskRepository&) = delete;

  // Plants a todo, a sub-todo (parentId) or a repeating todo (a series with its first
  // occurrence) from a title that may hold #hashtags. Sub-todos keep no tags; a title made
  // only of tags is stored as the empty text. A repeating sub-todo raises
  // std::invalid_argument before anything is written. Yields the stored row.
  Task<TaskRow> create(std::string title, NewTaskOptions options = {});
  // Writes the caller's change set with the change stamp; tags are not parsed again.
  Task<void> update(std::string id, TasksCompanion changes);
  // Marks the todo done (its sub-todos stay as they are) and rolls an occurrence of an
  // active series over to the next one.
  Task<void> complete(std::string id);
  // Reopens the todo alone: neither its sub-todos nor its parent change; a next occurrence
  // made when it was completed stays.
  Task<void> uncomplete(std::string id);
  // Completes the open sub-todos at the time taken at the start, then the todo as complete()
  // does; one write. Does nothing for an unknown id.
  Task<void> completeWithChildren(std::string id);
  // Soft-deletes the todo and every sub-todo; an open occurrence first rolls over, so the
  // next one receives copies of the sub-todos.
  Task<void> deleteTask(std::string id);
  // deleteTask() of each id in turn; a failure stops there, earlier ids stay deleted.
  Task<void> deleteMany(std::vector<std::string> ids);
  // Sets the pin flag and moves the todo to the end of the group it joins.
  Task<void> togglePin(std::string id, bool pinned);
  // Renumbers siblings given in their new displayed order (pinned and unpinned apart).
  Task<void> reorderSiblings(std::vector<TaskRow> ordered);
  // Stores a recounted number of pomodoros as a change of the todo, unless it is the stored one.
  Task<void> setCompletedPomodoros(std::string id, int64_t count);
  // Announces a write made to todos by another repository's transaction (the counts of
  // completed pomodoros that an attribution recounts).
  void announceCountsChanged() { _announceWrite(); }
  // Gives every owner-less todo and series to the user; announces only when a row changed.
  Task<void> claimOrphans(std::string userId);

  // Re-arms the reminder of each open todo of the current owner (start-up).
  Task<void> rescheduleAllReminders();
  // Open todos of the current owner whose reminder passed unannounced, oldest first.
  Task<std::vector<TaskRow>> getMissedReminders();
  // Records the announcement; does not queue the todos for upload and announces nothing.
  Task<void> markReminded(std::vector<std::string> ids);

  // Reads.
  Task<std::optional<TaskRow>> getById(std::string id);  // any owner, deleted ones too
  Task<std::optional<TaskSeriesRow>> getSeries(std::string id);
  // Open live todos of `userId`, or of the current owner when none is given, in list order.
  Task<std::vector<TaskRow>> getAllActive(std::optional<std::string> userId = std::nullopt);
  Task<std::vector<TaskRow>> activeChildrenOf(std::string id);
  // Rows by id, deleted ones included; ids without a row are absent.
  Task<std::map<std::string, TaskRow>> tasksForIds(std::set<std::string> ids);
  // Completed live todos of the current owner with completedAt in [from, to], newest first.
  Task<std::vector<TaskRow>> getCompletedByDateRange(Instant from, Instant to);
  // The owner's live todos, completed ones included, in list order; fresh after every write.
  WatchedQuery<std::vector<TaskRow>> watchAll(std::optional<std::string> owner);

  // For synchronisation: rows waiting for upload (every owner, deleted ones too), the tags
  // backfill, and rows received from the backend (stored as given, announcing nothing).
  Task<std::vector<TaskRow>> getPendingSync();
  Task<std::vector<TaskSeriesRow>> getPendingSeriesSync();
  Task<int64_t> clearSyncedAtWhereTagsPresent();
  Task<void> applyFromRemote(TasksCompanion change);
  Task<void> applySeriesFromRemote(TaskSeriesCompanion change);

  // Repeating series, all atomic; each announces one write.
  // Turns a top-level todo into the first occurrence of a new series, applying `changes`
  // of the same save. Raises std::logic_error for an unknown id or a sub-todo.
  Task<TaskRow> convertToOneOffToRepeat(std::string id, TasksCompanion changes, std::string repeatType,
                                        std::vector<int64_t> repeatDays = {}, std::optional<DateTime> endsOn = {},
                                        std::optional<int64_t> maxCount = {});
  // Changes the series and carries the change to its open occurrences: values that still
  // follow the series, and days that the new rule no longer allows. Announces also when the
  // series does not exist.
  Task<void> updateRepeatSeries(std::string seriesId, TaskSeriesCompanion changes);
  // Ends the series: its open occurrences become one-off todos, the earliest taking the
  // given deadline and reminder. Announces also when the series does not exist.
  Task<void> endRepeatSeries(std::string seriesId, TaskSeriesCompanion changes,
                             std::optional<std::string> dueDate = std::nullopt,
                             std::optional<int64_t> dueTime = std::nullopt,
                             std::optional<Instant> reminderAt = std::nullopt);
  // Deletes the series with its open occurrences and their sub-todos; completed ones stay.
  Task<void> deleteRepeatSeries(std::string seriesId);

  // One event per completed local change, delivered on the main loop.
  EventStream<>& writes() { return *_writes; }

  // The tags text: tags joined by "," (an empty list gives the empty text, which the
  // repository never stores); and back, dropping empty pieces.
  static std::string encodeTags(const std::vector<std::string>& tags);
  static std::vector<std::string> decodeTags(const std::optional<std::string>& text);

 private:
  // The reminder calls that follow a committed write, in the order of the steps that
  // caused them: disarm a todo, or bring a row read back in step.
  struct ReminderSteps {
    struct Step {
      std::string cancelId;
      std::optional<TaskRow> sync;
    };
    std::vector<Step> steps;
    void cancel(std::string id) { steps.push_back({std::move(id), std::nullopt}); }
    void sync(TaskRow row) { steps.push_back({{}, std::move(row)}); }
    void append(ReminderSteps other) {
      for (auto& step : other.steps) steps.push_back(std::move(step));
    }
  };

  std::optional<std::string> _userId() const { return _auth.currentUserId(); }
  // Arms the todo's reminder when it is open, live and lies ahead; disarms it otherwise.
  void _syncReminder(const TaskRow& todo);
  void _apply(const ReminderSteps& steps);
  void _announceWrite();

  // Worker side: these run inside a transaction, their DAO calls inline.
  // The completion write and the roll-over of `complete`.
  ReminderSteps _completeInline(const std::string& id, Instant now);
  // Generates the next occurrence when `todo` is an occurrence of an active series.
  ReminderSteps _rollOver(const TaskRow& todo, Instant now);
  ReminderSteps _generateNextOccurrence(const TaskRow& todo, const TaskSeriesRow& series, Instant now);
  ReminderSteps _duplicateChildren(const std::string& oldParentId, const std::string& newParentId, const DateTime& date,
                                   Instant now);
  // Shifts the open sub-todos' due dates and reminders by whole days; yields their ids.
  std::vector<std::string> _moveChildren(const std::string& parentId, int64_t days, Instant now);
  void _writeTask(const std::string& id, TasksCompanion changes, Instant now);
  // `changes` with the change stamp (updated_at := now, synced_at := NULL) replacing what it
  // gave for those two columns: the row waits for upload.
  template <typename Companion>
  static Companion _stamped(Companion changes, Instant now) {
    changes.updatedAt = now;
    changes.syncedAt = std::nullopt;
    return changes;
  }
  int64_t _newTodoSortOrder(const std::optional<std::string>& parentId);

  // After a series edit: brings the touched todos' reminders in step and announces.
  Task<void> _afterSeriesWrite(std::set<std::string> touched);

  AppDatabase& _db;
  const AuthSource& _auth;
  const Clock& _clock;
  Scheduler& _scheduler;
  ReminderScheduler& _reminders;
  TaskDao _tasks;
  TaskSeriesDao _series;
  std::shared_ptr<EventStream<>> _writes = std::make_shared<EventStream<>>();
};

}  // namespace kelvara
