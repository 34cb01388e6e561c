#pragma once

#include <optional>
#include <string>

#include "app/base/time.h"
#include "app/features/history/core/history_periods.h"

namespace kelvara {

class AppLocalizations;

// The warehouse's names for its periods, in the language of `strings` (Chinese forms for
// the Chinese texts). Dates are numeric CLDR forms of that language.

// The mode's name: "Day", "Week", … "This period".
std::string periodLabel(const AppLocalizations& strings, RangeMode mode);
// Which dates the tag bars and the top ten cover, after the locked bucket when there is
// one; none for the all-time and custom modes without a lock.
std::optional<std::string> periodRangeSuffix(const AppLocalizations& strings, RangeMode mode,
                                             const Bucket* lockedBucket, Instant now);
// The current period as the title of the range details.
std::string periodDisplayLabel(const AppLocalizations& strings, RangeMode mode,
                               const std::optional<CustomRange>& customRange, Instant now);
// A locked bucket as that title: its full date in the day mode, else its label on one line.
std::string bucketDisplayLabel(const AppLocalizations& strings, RangeMode mode, const Bucket& bucket);

}  // namespace kelvara
