/*
 * Turns a HistoryState into the WarehouseViewModel that the body draws. buildWarehouseViewModel
 * picks the body kind in a fixed order: loading first, then a custom mode without a range (the
 * grain picker), then day, then all, and otherwise a period. One builder per kind fills that
 * kind's fields, and addRankings adds the tag and ranking sections for the today and period kinds.
 * chartBucketsOf marks each bucket as future or current against a reference instant.
 */
#include "app/features/history/screen/warehouse_view_model.h"

#include <algorithm>

#include "app/base/date_time.h"
#include "app/features/history/core/history_state.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_extras.h"

namespace kelvara {
namespace {

// Any value outside the three grains gives an empty title.
std::string grainTitle(const AppLocalizations& strings, CustomGrain grain) {
  switch (grain) {
    case CustomGrain::day: return strings.customGrainDay();
    case CustomGrain::month: return strings.customGrainMonth();
    case CustomGrain::year: return strings.customGrainYear();
  }
  return {};
}

bool sameLocalDay(Instant a, std::chrono::year_month_day day) { return localDateOf(a) == day; }

// True for an empty list as well, so a state with no buckets counts as having no records.
bool everyBucketEmpty(const std::vector<Bucket>& buckets) {
  return std::all_of(buckets.begin(), buckets.end(), [](const Bucket& b) { return b.pomodoros == 0 && b.todos == 0; });
}

// The tag and top-ten sections, shared by the today view and the period views.
void addRankings(WarehouseViewModel& model, const HistoryState& state, const AppLocalizations& strings) {
  // When there is a suffix S, both section titles end in " (S)"; otherwise nothing is appended.
  const std::string label = state.periodLabel(strings);
  const auto suffix = state.periodRangeSuffix(strings);
  const std::string tail = suffix ? " (" + *suffix + ")" : "";
  if (!state.tagBars().empty()) {
    model.tagTitle = strings.periodTagTitle(label) + tail;
    model.tagSlices = state.tagBars();
  }
  // The ranking title is always set, so this path always offers the detail button, and an empty
  // ranking shows the note instead of rows.
  model.rankingTitle = strings.potatoRankingTitle(label) + tail;
  model.rankRows = state.topPotatoes();
  model.noRankingRecords = model.rankRows.empty();
  model.detailButton = true;
}

// Sessions count by their local start day and tasks by their local completion day; a task with no
// completedAt is skipped.
void buildToday(WarehouseViewModel& model, const HistoryState& state, const AppLocalizations& strings, Instant now) {
  const auto today = localDateOf(now);
  const Instant todayStart = localMidnight(today);
  for (const auto& session : state.rows().workSessions) {
    if (sameLocalDay(session.startedAt, today)) ++model.todayPomodoros;
  }
  for (const auto& todo : state.rows().completedTasks) {
    if (todo.completedAt && sameLocalDay(*todo.completedAt, today)) ++model.todayTodos;
  }
  model.headerTitle =
      strings.today() + "  " + weekdayLabel(strings, DateTime::localFromInstant(todayStart).weekday());
  model.headerSummary = strings.todayHarvestSummary(model.todayPomodoros, model.todayTodos);
  // The week title and chart are built only when some bucket has a count.
  if (!everyBucketEmpty(state.buckets())) {
    const Instant monday = weekStart(now);
    model.weekTitle = strings.thisWeekRange(localDateOf(monday), localDateOf(localMidnight(localDateOf(monday), 6)));
    WarehouseChart chart;
    // The reference is today's midnight, not now. Today's bucket (start equal to midnight) is
    // therefore current rather than future, and a bucket starting later is future.
    chart.buckets = chartBucketsOf(state.buckets(), todayStart);
    chart.lockedIndex = state.lockedBucketIndex();
    model.chart = std::move(chart);
  }
  addRankings(model, state, strings);
}

// The totals are plain row counts. When both are zero, only noRecords is set. No ranking title is
// set, so the all-time view shows no ranking section and no detail button.
void buildAllTime(WarehouseViewModel& model, const HistoryState& state, const AppLocalizations& strings) {
  const int pomodoros = static_cast<int>(state.rows().workSessions.size());
  const int todos = static_cast<int>(state.rows().completedTasks.size());
  if (pomodoros == 0 && todos == 0) {
    model.noRecords = true;
    return;
  }
  model.totalPomodoros = pomodoros;
  model.totalTodos = todos;
  if (!state.tagBars().empty()) {
    model.tagTitle = strings.tagDonutTitle();
    model.tagSlices = state.tagBars();
  }
}

// With every bucket empty, only noRecords is set and nothing else is built.
void buildPeriod(WarehouseViewModel& model, const HistoryState& state, const AppLocalizations& strings, Instant now) {
  if (everyBucketEmpty(state.buckets())) {
    model.noRecords = true;
    return;
  }
  WarehouseChart chart;
  chart.buckets = chartBucketsOf(state.buckets(), now);
  chart.labelStride = state.xLabelStride();
  // For example, 31 buckets with no label stride scroll; 12 buckets, or any stride, do not.
  chart.scrollable = chartScrolls(chart.labelStride, chart.buckets.size());
  chart.dailyAverages = state.dailyAverages();
  chart.lockedIndex = state.lockedBucketIndex();
  model.chart = std::move(chart);
  addRankings(model, state, strings);
}

}  // namespace

std::vector<ChartBucket> chartBucketsOf(const std::vector<Bucket>& buckets, Instant reference) {
  std::vector<ChartBucket> out;
  out.reserve(buckets.size());
  for (const auto& bucket : buckets) {
    const bool future = bucket.start > reference;
    out.push_back(ChartBucket{bucket.label, static_cast<double>(bucket.pomodoros), future,
                              !future && bucket.end > reference});
  }
  return out;
}

bool chartScrolls(std::optional<int> labelStride, size_t bucketCount) { return !labelStride && bucketCount > 12; }

WarehouseViewModel buildWarehouseViewModel(const HistoryState& state, const AppLocalizations& strings, Instant now) {
  WarehouseViewModel model;
  const bool custom = state.mode() == RangeMode::custom;
  // The range title and text are filled whenever a custom range exists, even while loading.
  if (custom && state.customRange()) {
    model.rangeGrainTitle = grainTitle(strings, state.customRange()->grain);
    model.rangeText = state.periodDisplayLabel(strings);
  }
  // Loading wins over every mode, and a custom mode without a range shows the picker before any
  // statistics are built.
  if (state.loading()) {
    model.body = WarehouseBodyKind::loading;
  } else if (custom && !state.customRange()) {
    model.body = WarehouseBodyKind::grainPicker;
  } else if (state.mode() == RangeMode::day) {
    model.body = WarehouseBodyKind::today;
    buildToday(model, state, strings, now);
  } else if (state.mode() == RangeMode::all) {
    model.body = WarehouseBodyKind::allTime;
    buildAllTime(model, state, strings);
  } else {
    model.body = WarehouseBodyKind::period;
    buildPeriod(model, state, strings, now);
  }
  return model;
}

}  // namespace kelvara
