/*
 * Turns the warehouse's mode, custom range and locked bucket into display strings. Mode names are
 * fixed English or Chinese literals, picked by the locale name. Dates go through
 * formatDateSkeleton with numeric skeletons in the locale of `strings`. Every function takes `now`
 * or a bucket explicitly, so the same inputs always give the same text.
 */
#include "app/features/history/core/history_texts.h"

#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {

namespace {

// Only the exact locale name "zh" picks the Chinese literals; any other name, including a
// region-qualified one, gets English.
bool isChinese(const AppLocalizations& strings) { return strings.localeName() == "zh"; }

std::string formatDay(const AppLocalizations& strings, std::string_view skeleton, Instant t) {
  return formatDateSkeleton(strings.localeName(), skeleton, localDateOf(t));
}

std::string monthDay(const AppLocalizations& strings, Instant t) { return formatDay(strings, "Md", t); }

std::string withoutLineBreaks(std::string text) {
  // Line breaks are removed, not replaced with spaces, so a two-line label is joined with nothing
  // between its parts.
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

std::string sinceToday(const AppLocalizations& strings, Instant start) {
  // These periods run up to the present, so the end is named with the localized word for today
  // rather than a date.
  return monthDay(strings, start) + "-" + strings.today();
}

}  // namespace

std::string periodLabel(const AppLocalizations& strings, RangeMode mode) {
  const bool zh = isChinese(strings);
  switch (mode) {
    case RangeMode::day: return zh ? "日" : "Day";
    case RangeMode::week: return zh ? "周" : "Week";
    case RangeMode::month: return zh ? "月" : "Month";
    case RangeMode::year: return zh ? "年" : "Year";
    case RangeMode::all: return zh ? "全部" : "All time";
    case RangeMode::custom: return zh ? "这段时间" : "This period";
  }
  // Reached only for a value outside the listed cases, which gives an empty label.
  return {};
}

std::optional<std::string> periodRangeSuffix(const AppLocalizations& strings, RangeMode mode,
                                             const Bucket* lockedBucket, Instant now) {
  // A lock takes precedence over the current period, and the suffix then describes that bucket.
  if (lockedBucket) {
    switch (mode) {
      case RangeMode::day: return monthDay(strings, lockedBucket->start);
      case RangeMode::week: {
        // The bucket's end is exclusive, so the last day shown is the day before the end's local
        // date. For example, a bucket from the 1st to the 8th is shown as the 1st to the 7th.
        const Instant lastDay = localMidnight(localDateOf(lockedBucket->end), -1);
        return monthDay(strings, lockedBucket->start) + "-" + monthDay(strings, lastDay);
      }
      // Month, year, all-time and custom buckets use their own label, joined onto one line.
      default: return withoutLineBreaks(lockedBucket->label);
    }
  }
  // Without a lock, the period runs from the start of the current day, week, month or year up to
  // today.
  const DateTime local = DateTime::localFromInstant(now);
  switch (mode) {
    case RangeMode::day: return monthDay(strings, now);
    case RangeMode::week: return sinceToday(strings, weekStart(now));
    case RangeMode::month: return sinceToday(strings, DateTime::local(local.year(), local.month(), 1).instant());
    case RangeMode::year: return sinceToday(strings, DateTime::local(local.year(), 1, 1).instant());
    case RangeMode::all:
    // These periods have no start date to show, so there is no suffix.
    case RangeMode::custom: return std::nullopt;
  }
  return std::nullopt;
}

std::string periodDisplayLabel(const AppLocalizations& strings, RangeMode mode,
                               const std::optional<CustomRange>& customRange, Instant now) {
  const bool zh = isChinese(strings);
  const DateTime local = DateTime::localFromInstant(now);
  switch (mode) {
    case RangeMode::day: return formatDay(strings, "yMd", now);
    case RangeMode::week: {
      const Instant monday = weekStart(now);
      const std::string first = monthDay(strings, monday);
      // The whole week is shown, from its first day to six days later, even before the week is
      // over; the suffix instead stops at today.
      const std::string last = monthDay(strings, localMidnight(localDateOf(monday), 6));
      // The Chinese form uses full-width brackets around a spaced hyphen; the English form uses an
      // en dash.
      return zh ? "周（" + first + " - " + last + "）" : "Week (" + first + " – " + last + ")";
    }
    case RangeMode::month:
      return formatDay(strings, "yMMMM", DateTime::local(local.year(), local.month(), 1).instant());
    // The year is written as plain digits, without locale formatting.
    case RangeMode::year: return std::to_string(local.year()) + (zh ? "年" : "");
    case RangeMode::all: return zh ? "全部" : "All time";
    case RangeMode::custom: {
      // Until a range is picked, the custom title is just the mode's name.
      if (!customRange) return periodLabel(strings, mode);
      const DateTime from = customRange->from.toLocal();
      const DateTime to = customRange->to.toLocal();
      switch (customRange->grain) {
        // Year and month grains use plain numbers, so months are not zero-padded: for example,
        // 2023/4 → 2024/1.
        case CustomGrain::year: return std::to_string(from.year()) + " → " + std::to_string(to.year());
        case CustomGrain::month:
          return std::to_string(from.year()) + "/" + std::to_string(from.month()) + " → " +
                 std::to_string(to.year()) + "/" + std::to_string(to.month());
        case CustomGrain::day:
          return formatDay(strings, "yMd", from.instant()) + " → " + formatDay(strings, "yMd", to.instant());
      }
    }
  }
  return {};
}

std::string bucketDisplayLabel(const AppLocalizations& strings, RangeMode mode, const Bucket& bucket) {
  // Day buckets are titled with their full numeric date instead of their label.
  if (mode == RangeMode::day) return formatDay(strings, "yMd", bucket.start);
  return withoutLineBreaks(bucket.label);
}

}  // namespace kelvara
