#include "app/features/tasks/task_edit_model.h"

#include "app/base/log.h"
#include "app/base/utf8_text.h"
#include "app/data/models/app_settings.h"
#include "app/data/models/calendar_date.h"
#include "app/data/models/hashtag_scanner.h"
#include "app/data/models/series_timing.h"
#include "app/features/tasks/reminder_model.h"
#include "app/features/tasks/schedule_model.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_extras.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {
namespace {

// A stored value that does not parse opens as absent; the reason goes to the log.
template <typename Read>
auto readOrAbsent(const char* what, Read read) -> decltype(std::optional(read())) {
  // With class template argument deduction, std::optional(read()) is optional<T> both when read
  // yields T and when it already yields optional<T>. Either way nullopt means absent.
  try {
    return read();
  } catch (...) {
    debugLog(std::string("Edit sheet: the stored ") + what + " does not parse: " + describeCurrentException());
    return std::nullopt;
  }
}

// Puts the separator only between parts: {"#a","#b"} with " " gives "#a #b", and an empty vector
// gives "".
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
  return text;
}

// Whitespace-only notes count as no notes at all.
std::optional<std::string> trimmedOrNone(const std::string& text) {
  std::string trimmed = trimWhitespace(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

std::string toString(RepeatEditMode mode) {
  return mode == RepeatEditMode::thisInstance ? "RepeatEditMode.thisInstance" : "RepeatEditMode.series";
}

bool isActiveSeries(const std::optional<TaskSeriesRow>& series) {
  // A missing row counts as inactive, and so does a row with either its end or its delete marker
  // set.
  return series && !series->endedAt && !series->deletedAt;
}

TaskEditModel::TaskEditModel(TaskEditInputs inputs, const DateTime& now) : _inputs(std::move(inputs)) {
  const std::optional<TaskRow>& existing = _inputs.existing;
  // The series row is used only when the whole series was chosen; otherwise the occurrence's own
  // row supplies every value.
  const TaskSeriesRow* series =
      _inputs.mode == RepeatEditMode::series && _inputs.series ? &*_inputs.series : nullptr;
  _isSubtask = _inputs.parentId.has_value() || (existing && existing->parentId);

  std::vector<std::string> tags;
  if (existing && !existing->parentId) {
    tags = TaskRepository::decodeTags(series ? series->tags : existing->tags);
  }
  const std::string title = series ? series->title : existing ? existing->title : std::string();
  std::vector<std::string> prefixed;
  for (const auto& tag : tags) prefixed.push_back("#" + tag);
  // Tags lead the title text: tags a and b with title Buy give "#a #b Buy", which planSave later
  // hands to parseHashtags.
  _initialTitle = tags.empty() ? title : joined(prefixed, " ") + " " + title;
  _initialNotes = (series ? series->notes : existing ? existing->notes : std::nullopt).value_or("");
  _estimate = series ? series->estimatedPomodoros : existing ? existing->estimatedPomodoros : std::nullopt;

  if (!series) {
    if (existing) {
      _schedule.deadline = readOrAbsent("due date", [&] { return existing->dueLocal(); });
      _schedule.wholeDay = _schedule.deadline && existing->isAllDay();
      _schedule.reminder = existing->reminderAt
                               ? std::optional(DateTime::localFromInstant(*existing->reminderAt))
                               : std::nullopt;
    }
    // Everything below applies only in series mode.
    return;
  }
  std::optional<DateTime> occurrence;
  if (existing) {
    // The occurrence date wins over the due date. If neither exists or parses, the date of `now`
    // is used.
    if (const auto& text = existing->occurrenceDate ? existing->occurrenceDate : existing->dueDate) {
      occurrence = readOrAbsent("occurrence date", [&] { return parseCalendarDate(*text); });
    }
  }
  if (!occurrence) occurrence = calendarDateOf(now);
  // The series' dueTime goes in as the minute argument with hour 0. Without a dueTime the deadline
  // is the occurrence's local midnight, matching wholeDay below.
  _schedule.deadline = DateTime::local(occurrence->year(), occurrence->month(), occurrence->day(), 0,
                                       series->dueTime.value_or(0));
  _schedule.wholeDay = !series->dueTime;
  const SeriesTiming timing{series->dueTime, series->reminderDaysBefore, series->reminderTime};
  // The reminder is rebuilt for this occurrence from the series' days-before and time, not read
  // from the row.
  _schedule.reminder = readOrAbsent("reminder", [&] { return timing.reminderOn(*occurrence); });
  _schedule.repeatType = series->repeatType;
  _schedule.repeatDays = readOrAbsent("repeat days", [&] { return decodeRepeatDays(series->repeatDays); });
  if (series->endsOn) {
    const auto end = readOrAbsent("end date", [&] { return parseCalendarDate(*series->endsOn); });
    // The end is kept as local midnight of its day, as TaskEditSchedule expects.
    if (end) _schedule.endsOn = DateTime::local(end->year(), end->month(), end->day());
  }
  _schedule.maxCount = series->maxCount;
}

std::string TaskEditModel::heading(const AppLocalizations& strings) const {
  if (isEditing()) return strings.editPotato();
  return _inputs.parentId ? strings.plantSubPotato() : strings.plantPotato();
}

void TaskEditModel::lowerEstimate() {
  if (!_estimate) return;
  // Stepping down from 1 clears the estimate instead of reaching 0.
  if (*_estimate <= 1) {
    _estimate.reset();
  } else {
    --*_estimate;
  }
}

// From unset, the first step up gives 1.
void TaskEditModel::raiseEstimate() { _estimate = _estimate ? *_estimate + 1 : 1; }

// A repeat type of "none" counts as no repeat, the same as no type at all.
bool TaskEditModel::_hasRepeat() const { return _schedule.repeatType && *_schedule.repeatType != "none"; }

bool TaskEditModel::canClearSchedule() const { return _schedule.deadline.has_value() || _hasRepeat(); }

bool TaskEditModel::repeatAllowed() const { return !_isSubtask && _inputs.mode != RepeatEditMode::thisInstance; }

void TaskEditModel::applySchedule(const ScheduleResult& result, const AppSettings& settings) {
  _schedule.deadline = result.deadline;
  _schedule.wholeDay = result.dateOnly;
  _schedule.repeatType = result.repeatType;
  _schedule.repeatDays = result.repeatDays;
  _schedule.endsOn = result.endsOn;
  _schedule.maxCount = result.maxCount;
  // Any earlier reminder is dropped; presetReminder derives a new one from the new deadline, its
  // whole-day flag and the settings.
  _schedule.reminder = presetReminder(_schedule.deadline, _schedule.wholeDay, settings);
}

std::optional<std::string> TaskEditModel::scheduleSummary(const AppLocalizations& strings,
                                                          const ClockStyle& clock) const {
  // Without a deadline there is no summary, even if a repeat type is set.
  if (!_schedule.deadline) return std::nullopt;
  const bool chinese = isChineseStrings(strings);
  const DateTime deadline = _schedule.deadline->toLocal();
  const std::string allDay = chinese ? "全天" : "all day";
  if (!_hasRepeat()) {
    return _schedule.wholeDay ? formatMonthDay(deadline) + " " + allDay : formatMonthDayTime(deadline, clock);
  }
  const std::string& type = *_schedule.repeatType;
  // Missing repeat days behave as an empty list.
  const std::vector<int64_t> days = _schedule.repeatDays.value_or(std::vector<int64_t>{});
  std::string kind;
  if (type == "daily") {
    kind = chinese ? "每天" : "Daily";
  } else if (type == "weekly") {
    std::vector<std::string> labels;
    for (int64_t day : days) labels.push_back(weekdayShortLabel(strings, static_cast<int>(day)));
    // In English an empty day list falls back to a bare "Weekly". The Chinese form appends the
    // joined labels even when there are none.
    kind = chinese ? "每周" + joined(labels, "/") : days.empty() ? "Weekly" : "Weekly on " + joined(labels, "/");
  } else if (type == "monthly") {
    std::vector<std::string> labels;
    for (int64_t day : days) labels.push_back(monthDayLabel(strings, static_cast<int>(day)));
    kind = chinese ? "每月" + joined(labels, "、")
                   : days.empty() ? "Monthly" : "Monthly on the " + joined(labels, "、");
  } else if (type == "yearly") {
    kind = chinese ? "每年" : "Yearly";
  } else {
    // An unrecognised type is shown as its raw stored string.
    kind = type;
  }
  std::string text = kind + " " + (_schedule.wholeDay ? allDay : formatHourMinute(deadline, clock));
  // When both limits are set, only the count is shown. For example, a whole-day daily rule with
  // maxCount 5 reads "Daily all day · 5 times".
  if (_schedule.maxCount) {
    const std::string count = std::to_string(*_schedule.maxCount);
    text += " · " + (chinese ? "共 " + count + " 次" : count + " times");
  } else if (_schedule.endsOn) {
    text += " · " + std::string(chinese ? "至 " : "until ") + formatMonthDay(_schedule.endsOn->toLocal());
  }
  return text;
}

std::optional<TaskSavePlan> TaskEditModel::planSave(const std::string& titleText, const std::string& notesText) const {
  const std::string typed = trimWhitespace(titleText);
  // A title of only whitespace yields no plan.
  if (typed.empty()) return std::nullopt;
  const std::optional<std::string> notes = trimmedOrNone(notesText);
  const TaskEditSchedule& s = _schedule;
  const bool repeat = _hasRepeat();

  if (!_inputs.existing) {
    PlantTask plant{typed, {}};
    plant.options.notes = notes;
    plant.options.estimatedPomodoros = _estimate;
    plant.options.parentId = _inputs.parentId;
    plant.options.deadline = s.deadline;
    // Whole-day counts only when there is a deadline.
    plant.options.deadlineIsDateOnly = s.deadline && s.wholeDay;
    plant.options.reminderAt = s.reminder;
    plant.options.repeatType = s.repeatType;
    plant.options.repeatDays = s.repeatDays;
    plant.options.endsOn = s.endsOn;
    plant.options.maxCount = s.maxCount;
    return plant;
  }

  const TaskRow& existing = *_inputs.existing;
  // An existing row stores its deadline as a calendar-date string plus minutes of the day. A
  // whole-day deadline has no time.
  const std::optional<std::string> dueDate =
      s.deadline ? std::optional(formatCalendarDate(s.deadline->toLocal())) : std::nullopt;
  const std::optional<int64_t> dueTime =
      s.deadline && !s.wholeDay ? std::optional<int64_t>(minutesOfDay(s.deadline->toLocal())) : std::nullopt;
  const std::optional<Instant> reminderAt = s.reminder ? std::optional(s.reminder->instant()) : std::nullopt;

  // A top-level todo's title field shows its tags, so its tags are the ones left in the saved
  // text: a #tag deleted there is removed. A sub-todo's title is kept as typed.
  std::string title = typed;
  std::optional<std::string> tags;
  if (!_isSubtask) {
    ParsedTitle parsed = parseHashtags(typed);
    title = parsed.title;
    if (!parsed.tags.empty()) tags = TaskRepository::encodeTags(parsed.tags);
  }

  if (_inputs.mode == RepeatEditMode::series && _inputs.series) {
    TaskSeriesCompanion changes{.title = title, .notes = notes, .estimatedPomodoros = _estimate, .tags = tags};
    // In series mode, removing the repeat or the deadline ends the series, passing along the
    // occurrence's new date, time and reminder.
    if (!repeat || !s.deadline) return EndSeries{_inputs.series->id, changes, dueDate, dueTime, reminderAt};
    // The series keeps its reminder relative to each occurrence, as days before plus a time,
    // derived from this deadline's date.
    const SeriesTiming timing = SeriesTiming::fromOccurrence(calendarDateOf(s.deadline->toLocal()), dueTime, s.reminder);
    changes.repeatType = *s.repeatType;
    changes.repeatDays = encodeRepeatDays(s.repeatDays);
    changes.dueTime = timing.dueTime;
    changes.reminderDaysBefore = timing.reminderDaysBefore;
    changes.reminderTime = timing.reminderTime;
    changes.endsOn = s.endsOn ? std::optional(formatCalendarDate(s.endsOn->toLocal())) : std::nullopt;
    changes.maxCount = s.maxCount;
    return UpdateSeries{_inputs.series->id, changes};
  }

  TasksCompanion changes{.title = title,
                         .notes = notes,
                         .estimatedPomodoros = _estimate,
                         .dueDate = dueDate,
                         .dueTime = dueTime,
                         .reminderAt = reminderAt};
  if (!_isSubtask) changes.tags = tags;
  if (repeat && !_inputs.mode && !_isSubtask) {
    return ConvertToRepeat{existing.id, changes, *s.repeatType, s.repeatDays.value_or(std::vector<int64_t>{}),
                           s.endsOn, s.maxCount};
  }
  return UpdateTask{existing.id, changes};
}

// Requires an existing row unless the whole series is being deleted, because the id is read from
// one of them.
TaskDeletePlan TaskEditModel::planDelete(const AppLocalizations& strings) const {
  const bool chinese = isChineseStrings(strings);
  const bool wholeSeries = _inputs.mode == RepeatEditMode::series && _inputs.series.has_value();
  TaskDeletePlan plan;
  plan.wholeSeries = wholeSeries;
  plan.id = wholeSeries ? _inputs.series->id : _inputs.existing->id;
  if (wholeSeries) {
    plan.title = chinese ? "删除整个重复任务" : "Delete the whole repeating todo";
  } else {
    plan.title = chinese ? "删除这个土豆？" : "Delete this todo?";
  }
  plan.text = chinese ? "删除后可在回收逻辑里清理,子土豆也会一起删除。" : "Sub-todos will be deleted along with it.";
  // The whole-series text gets a second line saying that completed occurrences are kept.
  if (wholeSeries) plan.text += chinese ? "\n已完成的记录会保留，不会被删除。" : "\nCompleted ones stay in your history.";
  plan.cancelLabel = chinese ? "取消" : "Cancel";
  plan.deleteLabel = chinese ? "删除" : "Delete";
  return plan;
}

Task<void> runSavePlan(std::shared_ptr<TaskRepository> repository, TaskSavePlan plan) {
  // Exactly one branch runs, the one for the plan's alternative, and it awaits a single repository
  // call. Repository exceptions propagate to the caller.
  if (auto* p = std::get_if<PlantTask>(&plan)) {
    co_await repository->create(p->title, p->options);
  } else if (auto* c = std::get_if<ConvertToRepeat>(&plan)) {
    co_await repository->convertToOneOffToRepeat(c->id, c->changes, c->repeatType, c->repeatDays, c->endsOn,
                                                c->maxCount);
  } else if (auto* u = std::get_if<UpdateTask>(&plan)) {
    co_await repository->update(u->id, u->changes);
  } else if (auto* e = std::get_if<EndSeries>(&plan)) {
    co_await repository->endRepeatSeries(e->seriesId, e->changes, e->dueDate, e->dueTime, e->reminderAt);
  } else if (auto* s = std::get_if<UpdateSeries>(&plan)) {
    co_await repository->updateRepeatSeries(s->seriesId, s->changes);
  }
}

ScopeChoiceTexts editScopeTexts(const AppLocalizations& strings) {
  // The empty fourth field gives the series row no second line.
  if (isChineseStrings(strings)) return {"选择编辑范围", "编辑本次", "编辑重复任务", ""};
  return {"Choose edit scope", "Edit this instance", "Edit repeating task", ""};
}

ScopeChoiceTexts deleteScopeTexts(const AppLocalizations& strings) {
  if (isChineseStrings(strings)) {
    return {"删除重复任务", "仅删除本次", "删除整个重复任务", "已完成的记录会保留，不会被删除。"};
  }
  return {"Delete repeating todo", "Delete this one only", "Delete the whole repeating todo",
          "Completed ones stay in your history."};
}

}  // namespace kelvara
