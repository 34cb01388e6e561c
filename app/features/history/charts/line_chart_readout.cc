/*
 * Builds the readout line above the chart as runs of text, with separators marked for their own
 * colour, and a key that tells one readout from another for the cross-fade.
 */
#include "app/features/history/charts/line_chart_readout.h"

#include <algorithm>
#include <cmath>

#include "app/features/history/charts/line_chart_layout.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/decimal_format.h"

namespace kelvara {

namespace {
constexpr char kSeparator[] = "  ·  ";
}  // namespace

std::vector<ReadoutRun> lineChartReadout(const AppLocalizations& strings, const std::vector<ChartBucket>& buckets,
                                         std::optional<ReadoutHit> hit,
                                         const std::optional<std::vector<double>>& dailyAverages) {
  if (!hit) return {};
  std::vector<ReadoutRun> runs;
  // Only buckets before the first future one are shown, so a hit beyond them gets no label, though
  // its value still shows.
  const int shown = lineChartScale(buckets).shownCount;
  if (hit->index >= 0 && hit->index < shown) {
    std::string label = buckets[static_cast<size_t>(hit->index)].label;
    std::replace(label.begin(), label.end(), '\n', ' ');
    runs.push_back({std::move(label), false});
    runs.push_back({kSeparator, true});
  }
  runs.push_back({"🍅  " + formatDecimal(hit->value, 0), false});
  if (dailyAverages && hit->index >= 0 && hit->index < static_cast<int>(dailyAverages->size())) {
    const double average = (*dailyAverages)[static_cast<size_t>(hit->index)];
    // A whole average shows no decimals and any other shows one: 3.0 reads "3", and 2.5 reads
    // "2.5".
    const std::string text = formatDecimal(average, average == std::floor(average) ? 0 : 1);
    runs.push_back({kSeparator, true});
    // The locale name picks between two fixed texts: "zh" gets its own, and every other locale
    // gets the English one.
    runs.push_back({(strings.localeName() == "zh" ? "日均🍅  " : "Daily avg 🍅 ") + text, false});
  }
  return runs;
}

std::string joinReadout(const std::vector<ReadoutRun>& runs) {
  std::string text;
  for (const auto& run : runs) text += run.text;
  return text;
}

std::string readoutIdentity(const std::optional<ReadoutHit>& hit) {
  if (!hit) return "";
  // With two decimals in the key, values that differ only further down count as the same readout
  // and start no new fade.
  return "h-" + std::to_string(hit->index) + "-" + formatDecimal(hit->value, 2);
}

}  // namespace kelvara
