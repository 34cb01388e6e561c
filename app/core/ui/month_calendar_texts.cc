/*
 * Builds the texts a month calendar shows: the title through locale date formatting, the weekday
 * names from the program's localized strings, and the paging labels, which are chosen by whether
 * the locale is Chinese.
 */
#include "app/core/ui/month_calendar_texts.h"

#include <chrono>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_extras.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {
namespace {

// Any locale name starting with "zh", with or without a region, counts as Chinese.
bool speaksChinese(std::string_view localeName) { return localeName.starts_with("zh"); }

}  // namespace

std::string monthCalendarTitle(std::string_view localeName, int64_t year, int month) {
  const std::chrono::year_month_day first{std::chrono::year(static_cast<int>(year)),
                                          std::chrono::month(static_cast<unsigned>(month)), std::chrono::day(1)};
  // The skeleton asks for the year and the full month name, in the order the locale puts them.
  return formatDateSkeleton(localeName, "yMMMM", first);
}

std::array<std::string, 7> monthCalendarWeekdays(std::string_view localeName) {
  const std::shared_ptr<const AppLocalizations> strings = appStringsFor(languageCodeOfLocale(localeName));
  std::array<std::string, 7> names;
  // Weekday 1 is Monday and is stored at index 0, so the row starts on Monday.
  for (int weekday = 1; weekday <= 7; ++weekday) names[weekday - 1] = weekdayShortLabel(*strings, weekday);
  return names;
}

std::string previousMonthLabel(std::string_view localeName) {
  return speaksChinese(localeName) ? "上个月" : "Previous month";
}

std::string nextMonthLabel(std::string_view localeName) { return speaksChinese(localeName) ? "下个月" : "Next month"; }

}  // namespace kelvara
