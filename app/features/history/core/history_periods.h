#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/base/date_time.h"
#include "app/base/time.h"

namespace kelvara {

// The warehouse's period modes, in the order of its mode tabs.
enum class RangeMode { day, week, month, year, all, custom };
inline constexpr std::array<RangeMode, 6> kRangeModes = {RangeMode::day,  RangeMode::week, RangeMode::month,
                                                         RangeMode::year, RangeMode::all,  RangeMode::custom};

// How a custom range is sliced into buckets.
enum class CustomGrain { day, month, year };

enum class TopTab { warehouse, leaderboard };

// A range the user picked in the custom mode. Only the date parts of `from` and `to` count
// (year and month for the month grain, the year for the year grain); both ends belong to it.
struct CustomRange {
  CustomGrain grain = CustomGrain::day;
  DateTime from;
  DateTime to;

  // The first instant of the range, at local midnight.
  Instant startInclusive() const;
  // The local midnight after the range: the day after `to`, the month after, the year after.
  Instant endExclusive() const;
  // One per calendar day, month or year of the range; 0 when `to` precedes `from`.
  int bucketCount() const;

  bool operator==(const CustomRange&) const = default;
};

// A chart bucket: pomodoros started and todos completed in [start, end).
struct Bucket {
  std::string label;  // may hold line breaks
  Instant start{};
  Instant end{};
  int pomodoros = 0;
  int todos = 0;

  bool operator==(const Bucket&) const = default;
};

// Both ends inclusive, as the store's range reads take them.
struct InstantRange {
  Instant start{};
  Instant end{};

  bool contains(Instant t) const { return start <= t && t <= end; }
  bool operator==(const InstantRange&) const = default;
};

// Days here are calendar days: n days after a date is that later date's local midnight, so
// a day on which the clocks change is still one whole bucket.
std::chrono::year_month_day localDateOf(Instant t);
Instant localMidnight(std::chrono::year_month_day date, int64_t plusDays = 0);
// Calendar days from `from` to `to` (negative when `to` comes first).
int64_t daysBetween(std::chrono::year_month_day from, std::chrono::year_month_day to);

// Monday 00:00 of the local week holding `t`.
Instant weekStart(Instant t);
// The last second of today: one second before the next local midnight, so a day whose
// clocks go back at midnight keeps its repeated hour.
Instant todayEnd(Instant now);

// The instants a load reads for the mode.
InstantRange queryRange(RangeMode mode, const std::optional<CustomRange>& customRange, Instant now);
// The period the tag bars and the top ten cover: the locked bucket when there is one.
InstantRange currentPeriodRange(RangeMode mode, const std::optional<CustomRange>& customRange,
                                const Bucket* lockedBucket, Instant now);
// The x-label stride of a custom day range of more than five days; none otherwise.
std::optional<int> xLabelStrideForCustom(RangeMode mode, const std::optional<CustomRange>& customRange);

}  // namespace kelvara
