/*
 * Converts instants to and from the whole Unix seconds the store keeps, and turns an instant into
 * local date-time text with milliseconds for diagnostics.
 */
#include "app/data/local/stored_instant.h"

#include <cstdio>
#include <ctime>
#include <limits>

namespace kelvara {

int64_t toStoredSeconds(Instant instant) {
  return std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch()).count();
}

Instant fromStoredSeconds(int64_t seconds) {
  // This is the largest second count whose microseconds still fit Micros::rep, so stored values
  // outside ±kLimit are clamped before the conversion below rather than overflowing.
  constexpr int64_t kLimit = std::numeric_limits<Micros::rep>::max() / 1'000'000;
  if (seconds > kLimit) seconds = kLimit;
  if (seconds < -kLimit) seconds = -kLimit;
  return Instant(std::chrono::seconds(seconds));
}

std::string formatLocalInstant(Instant instant) {
  const int64_t micros = instant.time_since_epoch().count();
  int64_t seconds = micros / 1'000'000;
  int64_t fraction = micros % 1'000'000;
  // Division truncates toward zero, so a negative remainder borrows one second: -1500 µs gives
  // seconds -1 and fraction 998500, printed as .998.
  if (fraction < 0) {
    fraction += 1'000'000;
    seconds -= 1;
  }
  const auto time = static_cast<std::time_t>(seconds);
  std::tm local{};
  char text[64];
  // If localtime_r cannot convert the seconds, the text falls back to "@" followed by the raw
  // second count.
  if (localtime_r(&time, &local) == nullptr) {
    std::snprintf(text, sizeof text, "@%lld", static_cast<long long>(seconds));
    return text;
  }
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(fraction / 1000));
  return text;
}

}  // namespace kelvara
