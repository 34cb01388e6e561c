#include "app/data/backend/retry_after.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>

namespace kelvara {

namespace {

std::optional<int64_t> httpDateSeconds(const std::string& text) {
  GDateTime* date = soup_date_time_new_from_http_string(text.c_str());
  if (!date) return std::nullopt;
  const int64_t seconds = g_date_time_to_unix(date);
  g_date_time_unref(date);
  return seconds;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A longer wait would hold every request back for as good as the life of the process.
constexpr std::chrono::seconds kLongestWait = std::chrono::hours(1);

std::chrono::seconds capped(int64_t seconds) { return std::min(std::chrono::seconds(seconds), kLongestWait); }

}  // namespace

std::optional<Micros> retryAfterDelay(const HttpResponse& response, Instant now) {
  const auto header = response.header("Retry-After");
  if (!header) return std::nullopt;
  const std::string value = trimmed(*header);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); })) {
    // Past nine digits the value is surely beyond the cap (and might not fit a number).
    if (value.size() > 9) return kLongestWait;
    return capped(std::stoll(value));
  }
  const auto until = httpDateSeconds(value);
  if (!until) return std::nullopt;
  std::optional<int64_t> reference;
  if (const auto date = response.header("Date")) reference = httpDateSeconds(*date);
  const int64_t from = reference ? *reference : toUnixSeconds(now);
  return capped(std::max<int64_t>(0, *until - from));
}

}  // namespace kelvara
