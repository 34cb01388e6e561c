#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/base/time.h"
#include "app/features/history/core/history_periods.h"
#include "app/features/history/history_values.h"

namespace kelvara {

class AppLocalizations;
class HistoryState;

// What the warehouse column shows below its mode selector, the first that applies.
enum class WarehouseBodyKind { loading, grainPicker, today, allTime, period };

// The line chart of a view, as the chart block gets it.
struct WarehouseChart {
  std::vector<ChartBucket> buckets;
  bool scrollable = false;
  std::optional<int> labelStride;
  std::optional<std::vector<double>> dailyAverages;
  std::optional<int> lockedIndex;

  bool operator==(const WarehouseChart&) const = default;
};

// Which sections the warehouse shows and with what texts; the widgets only render it.
struct WarehouseViewModel {
  WarehouseBodyKind body = WarehouseBodyKind::loading;
  // The custom range bar: the grain's title and the range, only in the custom mode with a range.
  std::optional<std::string> rangeGrainTitle;
  std::optional<std::string> rangeText;

  // Today view: its header.
  std::string headerTitle;    // "Today  Mon"
  std::string headerSummary;  // today's tomatoes and todos
  int todayPomodoros = 0;
  int todayTodos = 0;
  std::optional<std::string> weekTitle;  // with the week's chart

  // Only "No records yet" (period views whose buckets are all empty, the all-time form
  // without rows).
  bool noRecords = false;
  std::optional<WarehouseChart> chart;
  // All-time form: the two totals.
  std::optional<int> totalPomodoros;
  std::optional<int> totalTodos;
  // The tag section: its title, when there are tag bars.
  std::optional<std::string> tagTitle;
  std::vector<TagSlice> tagSlices;
  // The top-ten section: its title, then the rows or the empty text.
  std::optional<std::string> rankingTitle;
  std::vector<RankRow> rankRows;
  bool noRankingRecords = false;
  bool detailButton = false;
};

// The buckets as the chart takes them, against `reference`: a bucket starting after it is
// future; the one not starting after it and ending after it is current.
std::vector<ChartBucket> chartBucketsOf(const std::vector<Bucket>& buckets, Instant reference);

// The chart scrolls exactly when it has no label stride and more than 12 buckets.
bool chartScrolls(std::optional<int> labelStride, size_t bucketCount);

// The sections of the warehouse for the state as it is now.
WarehouseViewModel buildWarehouseViewModel(const HistoryState& state, const AppLocalizations& strings, Instant now);

}  // namespace kelvara
