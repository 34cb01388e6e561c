#pragma once

#include "app/l10n/localized_texts.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvara {

// Every user-facing text of the screens in one language: one getter per fixed text (the
// rows of localized_texts.h) and the formatting operations below. Instances are immutable
// values; each lookup makes a new one.
class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;

  // The canonical name of the locale these texts were made for: "en" or "zh".
  const std::string& localeName() const { return _localeName; }

#define KELVARA_DECLARE_TEXT(member, english, chinese) virtual std::string member() const = 0;
  KELVARA_LOCALIZED_TEXTS(KELVARA_DECLARE_TEXT)
#undef KELVARA_DECLARE_TEXT

  // Counts are inserted as plain decimal integers without grouping; where English has a
  // singular form it is used for a count of exactly 1. Texts are inserted unchanged.
  virtual std::string reminderDaysNBefore(int days) const = 0;
  virtual std::string pomodoroCounters(int todayOrdinal, int basketOrdinal) const = 0;
  virtual std::string todayCompletedCount(int count) const = 0;
  // Both dates in the locale's numeric month-day form ("Md").
  virtual std::string thisWeekRange(std::chrono::year_month_day weekStart,
                                    std::chrono::year_month_day weekEnd) const = 0;
  // The date in the locale's numeric year-month-day form ("yMd").
  virtual std::string formatLongDate(std::chrono::year_month_day date) const = 0;
  virtual std::string todayHarvestSummary(int tomatoes, int todos) const = 0;
  virtual std::string potatoRankingTitle(std::string_view period) const = 0;
  virtual std::string periodTagTitle(std::string_view period) const = 0;
  virtual std::string pomodoroMinutes(int minutes) const = 0;
  virtual std::string rangeDetailSheetTitle(std::string_view rangeLabel) const = 0;
  virtual std::string confirmDeleteDaysMsg(int days, int records) const = 0;
  virtual std::string confirmDeleteSelectedMsg(int count) const = 0;
  virtual std::string confirmDeleteTasksMsg(int count) const = 0;
  virtual std::string confirmUncompleteTasksMsg(int count) const = 0;
  virtual std::string minutesLabel(int minutes) const = 0;
  virtual std::string leaderboardCountryStats(int users, std::string_view average) const = 0;
  virtual std::string leaderboardAvgPerDay(std::string_view average) const = 0;

 protected:
  explicit AppLocalizations(std::string localeName) : _localeName(std::move(localeName)) {}

 private:
  std::string _localeName;
};

// Raised when texts are asked for a language other than English and Chinese.
class UnsupportedLocaleError : public std::invalid_argument {
 public:
  explicit UnsupportedLocaleError(std::string_view locale);
};

// The language code of a locale text such as "zh_TW", "en-GB" or "pt_BR.UTF-8": the part
// before the first "_", "-", "." or "@", with deprecated ISO 639 codes replaced ("iw" → "he").
std::string languageCodeOfLocale(std::string_view locale);

// True exactly when the locale's language code is "en" or "zh" (country and script ignored).
bool isSupportedLocale(std::string_view locale);

// The texts for a locale by its language code alone: English for "en", Chinese for "zh";
// any other language raises UnsupportedLocaleError.
std::shared_ptr<const AppLocalizations> lookupAppLocalizations(std::string_view locale);

// The texts for a stored language code, for code without a view (start-up, notifications,
// the timer engine, sync). "en" and "zh" give their texts; any other or an empty code gives
// the device language's texts rather than failing start-up over one bad stored value.
std::shared_ptr<const AppLocalizations> appStringsFor(std::string_view languageCode);

}  // namespace kelvara
