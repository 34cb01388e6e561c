#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/base/date_time.h"
#include "app/base/task.h"
#include "app/data/local/task_row.h"
#include "app/data/local/task_series_row.h"
#include "app/data/repositories/task_repository.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {

class AppLocalizations;
struct AppSettings;
struct ScheduleResult;

// The scope of an edit or a delete of an occurrence of an active series.
enum class RepeatEditMode { thisInstance, series };
// "RepeatEditMode.thisInstance", "RepeatEditMode.series".
std::string toString(RepeatEditMode mode);

// A series that still makes occurrences: its row is there, neither ended nor deleted.
bool isActiveSeries(const std::optional<TaskSeriesRow>& series);

// What the edit sheet opens on. `mode` is set only for an occurrence of an active series, and
// `series` only with the mode `series`.
struct TaskEditInputs {
  std::optional<TaskRow> existing;
  std::optional<std::string> parentId;
  std::optional<RepeatEditMode> mode;
  std::optional<TaskSeriesRow> series;
};

// The schedule the sheet edits. Deadlines are local; a whole day is its local midnight.
struct TaskEditSchedule {
  std::optional<DateTime> deadline;
  bool wholeDay = false;
  std::optional<DateTime> reminder;
  std::optional<std::string> repeatType;
  std::optional<std::vector<int64_t>> repeatDays;
  std::optional<DateTime> endsOn;  // local midnight of the last day
  std::optional<int64_t> maxCount;
  bool operator==(const TaskEditSchedule&) const = default;
};

// The one repository call a save makes, with its arguments.
struct PlantTask {
  std::string title;  // still holding its #tags
  NewTaskOptions options;
};
struct ConvertToRepeat {
  std::string id;
  TasksCompanion changes;
  std::string repeatType;
  std::vector<int64_t> repeatDays;
  std::optional<DateTime> endsOn;
  std::optional<int64_t> maxCount;
};
struct UpdateTask {
  std::string id;
  TasksCompanion changes;
};
struct EndSeries {
  std::string seriesId;
  TaskSeriesCompanion changes;
  std::optional<std::string> dueDate;
  std::optional<int64_t> dueTime;
  std::optional<Instant> reminderAt;
};
struct UpdateSeries {
  std::string seriesId;
  TaskSeriesCompanion changes;
};
using TaskSavePlan = std::variant<PlantTask, ConvertToRepeat, UpdateTask, EndSeries, UpdateSeries>;

// The delete the sheet's delete button asks about, and the call made on yes.
struct TaskDeletePlan {
  std::string title;
  std::string text;
  std::string cancelLabel;
  std::string deleteLabel;
  bool wholeSeries = false;  // deleteRepeatSeries(id) instead of deleteTask(id)
  std::string id;
};

Task<void> runSavePlan(std::shared_ptr<TaskRepository> repository, TaskSavePlan plan);

// The edit sheet's state and rules, without a widget: the texts it opens with, the estimate
// stepper, the schedule and its summary, and what saving and deleting do.
class TaskEditModel {
 public:
  // `now` is the local time when the sheet opens. Stored values that do not parse (dates,
  // repeat days) open as absent and are logged.
  TaskEditModel(TaskEditInputs inputs, const DateTime& now);

  const std::string& initialTitle() const { return _initialTitle; }
  const std::string& initialNotes() const { return _initialNotes; }
  bool isSubtask() const { return _isSubtask; }
  bool isEditing() const { return _inputs.existing.has_value(); }
  std::optional<RepeatEditMode> mode() const { return _inputs.mode; }
  std::string heading(const AppLocalizations& strings) const;

  std::optional<int64_t> estimate() const { return _estimate; }
  bool canLowerEstimate() const { return _estimate.has_value(); }
  void lowerEstimate();
  void raiseEstimate();

  const TaskEditSchedule& schedule() const { return _schedule; }
  // The schedule row's close mark: shown with a deadline or a repeat.
  bool canClearSchedule() const;
  void clearSchedule() { _schedule = {}; }
  bool repeatAllowed() const;
  // A picked schedule replaces the deadline, the rule and its end; the reminder becomes the
  // settings' default for the new deadline.
  void applySchedule(const ScheduleResult& result, const AppSettings& settings);
  void setReminder(std::optional<DateTime> reminder) { _schedule.reminder = std::move(reminder); }
  // Times of day as `clock` writes them.
  std::optional<std::string> scheduleSummary(const AppLocalizations& strings, const ClockStyle& clock) const;

  // None for a blank title: nothing is saved.
  std::optional<TaskSavePlan> planSave(const std::string& titleText, const std::string& notesText) const;
  // Only for an existing todo.
  TaskDeletePlan planDelete(const AppLocalizations& strings) const;

 private:
  bool _hasRepeat() const;

  TaskEditInputs _inputs;
  bool _isSubtask;
  std::string _initialTitle;
  std::string _initialNotes;
  std::optional<int64_t> _estimate;
  TaskEditSchedule _schedule;
};

// The texts of the scope choices, in the strings' language.
struct ScopeChoiceTexts {
  std::string heading;
  std::string thisInstance;
  std::string series;
  std::string seriesNote;  // second line of the series row; empty for the edit choice
};
ScopeChoiceTexts editScopeTexts(const AppLocalizations& strings);
ScopeChoiceTexts deleteScopeTexts(const AppLocalizations& strings);

}  // namespace kelvara
