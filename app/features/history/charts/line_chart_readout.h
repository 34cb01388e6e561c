#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/features/history/history_values.h"

namespace kelvara {

class AppLocalizations;

// The bucket the readout above the chart tells about, and the value of its dot.
struct ReadoutHit {
  int index = 0;
  double value = 0;

  bool operator==(const ReadoutHit&) const = default;
};

// A piece of the readout line; separators are drawn in the hint colour.
struct ReadoutRun {
  std::string text;
  bool separator = false;

  bool operator==(const ReadoutRun&) const = default;
};

// "label  ·  🍅  value  ·  Daily avg 🍅 average": the label with its line breaks as blanks
// when the hit is a shown bucket, the average when one is given for it. Empty without a hit.
std::vector<ReadoutRun> lineChartReadout(const AppLocalizations& strings, const std::vector<ChartBucket>& buckets,
                                         std::optional<ReadoutHit> hit,
                                         const std::optional<std::vector<double>>& dailyAverages);
std::string joinReadout(const std::vector<ReadoutRun>& runs);
// Tells readouts apart for the cross-fade: "h-" index "-" value with two decimals.
std::string readoutIdentity(const std::optional<ReadoutHit>& hit);

}  // namespace kelvara
