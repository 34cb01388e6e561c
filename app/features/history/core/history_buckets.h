#pragma once

#include <optional>
#include <vector>

#include "app/base/time.h"
#include "app/features/history/core/history_periods.h"

namespace kelvara {

struct HistoryRows;

// The chart buckets of the mode, oldest first, with their counts: a pomodoro counts by its
// start, a completed todo by its completion, each in the bucket with start <= t < end.
std::vector<Bucket> computePeriodBuckets(RangeMode mode, const std::optional<CustomRange>& customRange,
                                         const HistoryRows& rows, Instant now);

// The first bucket that starts at `lockedStart`.
std::optional<int> lockedBucketIndex(const std::vector<Bucket>& buckets, std::optional<Instant> lockedStart);

// Pomodoros per day of each bucket: a finished bucket over all its days, the one holding
// today over its days up to today, a bucket starting after today 0.
std::vector<double> dailyAverages(const std::vector<Bucket>& buckets, Instant now);

}  // namespace kelvara
