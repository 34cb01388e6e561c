#include "app/data/repositories/series_occurrence_rules.h"

#include <algorithm>
#include <chrono>

#include "app/data/models/calendar_date.h"

namespace kelvara::series {
namespace {

// The occurrence follows the series in this column while it still shows the old value.
template <typename T>
void follow(Value<T>& slot, const T& current, const T& oldValue, const T& newValue) {
  if (current == oldValue) slot = newValue;
}

// How many occurrences a period of `date` holds.
size_t periodCapacity(const RepeatRule& rule, const DateTime& date) {
  std::vector<int64_t> days;
  for (const int64_t day : rule.days()) {
    if (day >= 1) days.push_back(day);  // the days the rule can step to
  }
  if (days.empty()) return 1;
  if (rule.type() == "weekly") return days.size();
  if (rule.type() == "monthly") {
    const int64_t length = DateTime::utc(date.year(), date.month() + 1, 0).day();
    for (auto& day : days) day = std::min(day, length);
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days.size();
  }
  return 1;
}

}  // namespace

RepeatRule ruleOf(const TaskSeriesRow& series) {
  return RepeatRule(series.repeatType, decodeRepeatDays(series.repeatDays));
}

SeriesTiming timingOf(const TaskSeriesRow& series) {
  return SeriesTiming{series.dueTime, series.reminderDaysBefore, series.reminderTime};
}

TasksCompanion sharedFieldChanges(const TaskRow& occurrence, const TaskSeriesRow& oldSeries,
                                  const TaskSeriesRow& newSeries) {
  TasksCompanion changes;
  follow(changes.title, occurrence.title, oldSeries.title, newSeries.title);
  follow(changes.notes, occurrence.notes, oldSeries.notes, newSeries.notes);
  follow(changes.estimatedPomodoros, occurrence.estimatedPomodoros, oldSeries.estimatedPomodoros,
         newSeries.estimatedPomodoros);
  if (!occurrence.tags) {
    changes.tags = newSeries.tags;
  } else {
    follow(changes.tags, occurrence.tags, oldSeries.tags, newSeries.tags);
  }
  return changes;
}

bool sameMinute(const std::optional<Instant>& a, const std::optional<Instant>& b) {
  if (!a || !b) return !a && !b;
  return std::chrono::duration_cast<std::chrono::minutes>(*a - *b).count() == 0;
}

std::optional<DateTime> nextFreeDate(const RepeatRule& rule, const DateTime& start, const std::string& movingId,
                                     const std::vector<TaskRow>& occurrences, const OccurrenceDays& days,
                                     const TaskSeriesRow& series) {
  std::optional<DateTime> d = rule.firstOnOrAfter(start);
  // Every step of the rule moves forward and the other occurrences are finitely many, so
  // this ends at a free date, at the series' end or when the rule yields nothing more.
  while (d) {
    if (series.endsOn && formatCalendarDate(*d) > *series.endsOn) return std::nullopt;
    bool taken = false;
    size_t done = 0;
    for (const auto& other : occurrences) {
      if (other.id == movingId) continue;
      const auto day = days.find(other.id);
      if (day == days.end()) continue;
      if (day->second == *d) taken = true;
      if (other.isCompleted && rule.samePeriod(day->second, *d)) ++done;
    }
    if (!taken && done < periodCapacity(rule, *d)) return d;
    d = rule.nextAfter(*d);
  }
  return std::nullopt;
}

}  // namespace kelvara::series
