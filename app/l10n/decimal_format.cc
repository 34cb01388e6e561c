#include "app/l10n/decimal_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace kelvara {

std::string formatDecimal(double value, int digits) {
  if (!std::isfinite(value)) return "0";
  digits = std::clamp(digits, 0, 17);
  // The exact decimal expansion of the binary value: a double has at most 1,074 fraction
  // digits, so rounding it by hand sees true ties and nothing else.
  char buffer[1600];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, 1074);
  if (error != std::errc()) return "0";
  const std::string_view exact(buffer, static_cast<size_t>(end - buffer));
  const size_t point = exact.find('.');
  std::string kept(exact.substr(0, point));
  kept += exact.substr(point + 1, static_cast<size_t>(digits));
  if (exact[point + 1 + static_cast<size_t>(digits)] >= '5') {
    // Carry one unit of the last kept digit.
    size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[i - 1];
    }
  }
  const size_t whole = kept.size() - static_cast<size_t>(digits);
  std::string text = kept.substr(0, whole);
  if (digits > 0) text += "." + kept.substr(whole);
  const bool zero = std::all_of(kept.begin(), kept.end(), [](char c) { return c == '0'; });
  return (value < 0 && !zero ? "-" : "") + text;
}

}  // namespace kelvara
