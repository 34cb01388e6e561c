#include "app/l10n/locale_formatting.h"

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/unistr.h>
#include <unicode/upluralrules.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace kelvara {
namespace {

void check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

// The text a C call of the formatting library writes: `call(buffer, capacity, status)` is
// tried with `capacity` units, and once more when the text is longer.
template <typename Call>
icu::UnicodeString icuText(int32_t capacity, Call call, const char* what) {
  icu::UnicodeString text;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = call(text.getBuffer(capacity), capacity, &status);
  text.releaseBuffer(U_SUCCESS(status) ? length : 0);
  if (status == U_BUFFER_OVERFLOW_ERROR) {  // longer than guessed: once more at its length
    status = U_ZERO_ERROR;
    const int32_t needed = length;
    length = call(text.getBuffer(needed), needed, &status);
    text.releaseBuffer(U_SUCCESS(status) ? length : 0);
  }
  check(status, what);
  return text;
}

}  // namespace

std::string formatDateSkeleton(std::string_view localeName, std::string_view skeleton,
                               std::chrono::year_month_day date, std::chrono::minutes timeOfDay) {
  if (!date.ok()) throw std::invalid_argument("formatDateSkeleton: not a calendar date");
  const std::string locale(localeName);
  UErrorCode status = U_ZERO_ERROR;
  // The locale's best pattern for the skeleton, then a format of it in UTC.
  std::unique_ptr<UDateTimePatternGenerator, decltype(&udatpg_close)> generator(udatpg_open(locale.c_str(), &status),
                                                                                udatpg_close);
  check(status, "date format");
  const icu::UnicodeString wanted = icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), skeleton.size()));
  const icu::UnicodeString pattern = icuText(
      64, [&](UChar* out, int32_t capacity, UErrorCode* error) {
        return udatpg_getBestPattern(generator.get(), wanted.getBuffer(), wanted.length(), out, capacity, error);
      },
      "date format");
  static const UChar kUtc[] = u"UTC";
  std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
      udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(), kUtc, -1, pattern.getBuffer(), pattern.length(), &status),
      udat_close);
  check(status, "date format");
  const auto minutes = std::chrono::sys_days(date).time_since_epoch() + timeOfDay;
  const UDate millis =
      static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(minutes).count());
  const icu::UnicodeString text = icuText(
      64, [&](UChar* out, int32_t capacity, UErrorCode* error) {
        return udat_format(format.get(), millis, out, capacity, nullptr, error);
      },
      "date format");
  std::string out;
  text.toUTF8String(out);
  return out;
}

namespace {

bool isChinese(std::string_view localeName) { return localeName.substr(0, 2) == "zh"; }

}  // namespace

int twelveHourOf(int hour) {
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
    std::snprintf(text, sizeof text, "%02d:%02d", time.hour, time.minute);
    return text;
  }
  std::snprintf(text, sizeof text, "%d:%02d", twelveHourOf(time.hour), time.minute);
  const std::string period = dayPeriodLabel(localeName, time.hour >= 12);
  return dayPeriodComesFirst(localeName) ? period + text : text + (" " + period);
}

PluralCategory pluralCategory(std::string_view localeName, int64_t count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UPluralRules, decltype(&uplrules_close)> rules(uplrules_open(std::string(localeName).c_str(), &status),
                                                                 uplrules_close);
  check(status, "plural rules");
  std::string keyword;
  icuText(
      16, [&](UChar* out, int32_t capacity, UErrorCode* error) {
        return uplrules_select(rules.get(), static_cast<double>(count), out, capacity, error);
      },
      "plural rules")
      .toUTF8String(keyword);
  if (keyword == "zero") return PluralCategory::zero;
  if (keyword == "one") return PluralCategory::one;
  if (keyword == "two") return PluralCategory::two;
  if (keyword == "few") return PluralCategory::few;
  if (keyword == "many") return PluralCategory::many;
  return PluralCategory::other;
}

std::string choosePlural(int64_t count, std::string_view one, std::string_view other) {
  return std::string(count == 1 ? one : other);
}

}  // namespace kelvara
