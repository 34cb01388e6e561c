/*
 * Formats dates, times of day and plural choices for a locale name. Dates go through ICU's
 * skeleton-based DateFormat in UTC, so the output shows the calendar date and minute passed in,
 * with no shift to local time. Times of day are built by hand with only a "zh" case and a non-"zh"
 * case. ICU errors become std::runtime_error through check. pluralCategory asks ICU for the
 * locale's category, while choosePlural uses only the one-versus-other test.
 */
#include "app/l10n/locale_formatting.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace kelvara {
namespace {

icu::Locale icuLocale(std::string_view localeName) {
  // The temporary std::string supplies the terminating null that ICU's constructor reads, which a
  // string_view may lack.
  return icu::Locale(std::string(localeName).c_str());
}

void check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

}  // namespace

std::string formatDateSkeleton(std::string_view localeName, std::string_view skeleton,
                               std::chrono::year_month_day date, std::chrono::minutes timeOfDay) {
  // Without this check, a day such as February 30 would be turned by sys_days into a date in
  // March.
  if (!date.ok()) throw std::invalid_argument("formatDateSkeleton: not a calendar date");
  UErrorCode status = U_ZERO_ERROR;
  // ICU keeps the best pattern per locale and skeleton in its own cache.
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createInstanceForSkeleton(
      icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), skeleton.size())),
      icuLocale(localeName), status));
  check(status, "date format");
  // UTC is used because the milliseconds below count from the UTC epoch; a local zone could move a
  // time of day onto another date.
  format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  // For 1970-01-02 with a timeOfDay of 90 minutes, this is 1440 + 90 = 1530 minutes, which gives
  // 91,800,000 ms.
  const auto minutes = std::chrono::sys_days(date).time_since_epoch() + timeOfDay;
  const UDate millis =
      static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(minutes).count());
  icu::UnicodeString text;
  format->format(millis, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

namespace {

bool isChinese(std::string_view localeName) { return localeName.substr(0, 2) == "zh"; }

}  // namespace

int twelveHourOf(int hour) {
  // Negative and out-of-range hours are handled: 0 and 24 give 12, 13 gives 1 and -1 gives 11.
  const int h = ((hour % 12) + 12) % 12;
  return h == 0 ? 12 : h;
}

std::string dayPeriodLabel(std::string_view localeName, bool afternoon) {
  if (isChinese(localeName)) return afternoon ? "下午" : "上午";
  return afternoon ? "PM" : "AM";
}

bool dayPeriodComesFirst(std::string_view localeName) { return isChinese(localeName); }

std::string formatTimeOfDay(std::string_view localeName, TimeOfDay time, bool use12Hour) {
  char text[16];
  if (!use12Hour) {
    // The 24-hour form pads both fields, so 9:05 gives "09:05".
    std::snprintf(text, sizeof text, "%02d:%02d", time.hour, time.minute);
    return text;
  }
  std::snprintf(text, sizeof text, "%d:%02d", twelveHourOf(time.hour), time.minute);
  const std::string period = dayPeriodLabel(localeName, time.hour >= 12);
  // Chinese puts the period before the time with no space ("下午1:30"); English puts it after with a
  // space ("1:30 PM").
  return dayPeriodComesFirst(localeName) ? period + text : text + (" " + period);
}

PluralCategory pluralCategory(std::string_view localeName, int64_t count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icuLocale(localeName), status));
  check(status, "plural rules");
  std::string keyword;
  // The count reaches ICU as a double, and any keyword not listed below maps to other.
  rules->select(static_cast<double>(count)).toUTF8String(keyword);
  if (keyword == "zero") return PluralCategory::zero;
  if (keyword == "one") return PluralCategory::one;
  if (keyword == "two") return PluralCategory::two;
  if (keyword == "few") return PluralCategory::few;
  if (keyword == "many") return PluralCategory::many;
  return PluralCategory::other;
}

std::string choosePlural(int64_t count, std::string_view one, std::string_view other) {
  // Only exactly 1 takes the singular, whatever the locale, so 0 and -1 take the other text.
  return std::string(count == 1 ? one : other);
}

}  // namespace kelvara
