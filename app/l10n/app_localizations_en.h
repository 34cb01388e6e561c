/*
 * Declares the English implementation of AppLocalizations. Each fixed text becomes an inline
 * override that returns the English column of its KELVARA_LOCALIZED_TEXTS row, so a new row there
 * adds a getter here with no other edit. The texts that take arguments are declared here and
 * defined in app_localizations_en.cc.
 */
#pragma once

#include "app/l10n/app_localizations.h"

namespace kelvara {

// The English texts; localeName "en".
class AppLocalizationsEn final : public AppLocalizations {
 public:
  // The name "en" is handed to formatDateSkeleton by the .cc methods, and it fails the "zh" prefix
  // test of the label helpers, so they give English.
  AppLocalizationsEn() : AppLocalizations("en") {}

// The chinese column is ignored; each generated getter builds a new std::string from the English
// literal on every call.
#define KELVARA_EN_TEXT(member, english, chinese) \
  std::string member() const override { return english; }
  KELVARA_LOCALIZED_TEXTS(KELVARA_EN_TEXT)
#undef KELVARA_EN_TEXT

  std::string reminderDaysNBefore(int days) const override;
  std::string pomodoroCounters(int todayOrdinal, int basketOrdinal) const override;
  std::string todayCompletedCount(int count) const override;
  std::string thisWeekRange(std::chrono::year_month_day weekStart,
                            std::chrono::year_month_day weekEnd) const override;
  std::string formatLongDate(std::chrono::year_month_day date) const override;
  std::string todayHarvestSummary(int tomatoes, int todos) const override;
  std::string potatoRankingTitle(std::string_view period) const override;
  std::string periodTagTitle(std::string_view period) const override;
  std::string pomodoroMinutes(int minutes) const override;
  std::string rangeDetailSheetTitle(std::string_view rangeLabel) const override;
  std::string confirmDeleteDaysMsg(int days, int records) const override;
  std::string confirmDeleteSelectedMsg(int count) const override;
  std::string confirmDeleteTasksMsg(int count) const override;
  std::string confirmUncompleteTasksMsg(int count) const override;
  std::string minutesLabel(int minutes) const override;
  std::string leaderboardCountryStats(int users, std::string_view average) const override;
  std::string leaderboardAvgPerDay(std::string_view average) const override;
};

}  // namespace kelvara
