/*
 * Declares the Chinese implementation of AppLocalizations and the check that screens use to pick
 * between inline English and Chinese texts. Each fixed text becomes an inline override that
 * returns the chinese column of its KELVARA_LOCALIZED_TEXTS row. The texts that take arguments are
 * defined in app_localizations_zh.cc.
 */
#pragma once

#include "app/l10n/app_localizations.h"

namespace kelvara {

// The Chinese texts; localeName "zh".
class AppLocalizationsZh final : public AppLocalizations {
 public:
  // The name "zh" makes formatDateSkeleton use Chinese patterns, and it makes the "zh" prefix test
  // of the label helpers give Chinese.
  AppLocalizationsZh() : AppLocalizations("zh") {}

// The english column is ignored; each generated getter builds a new std::string from the Chinese
// literal on every call.
#define KELVARA_ZH_TEXT(member, english, chinese) \
  std::string member() const override { return chinese; }
  KELVARA_LOCALIZED_TEXTS(KELVARA_ZH_TEXT)
#undef KELVARA_ZH_TEXT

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

// True when `strings` is the Chinese implementation: screens that carry an inline pair of
// English and Chinese texts show the Chinese one exactly then.
inline bool isChineseStrings(const AppLocalizations& strings) {
  // This tests the dynamic type, not localeName, so it may disagree with the extras helpers, which
  // give Chinese for any localeName starting with "zh".
  return dynamic_cast<const AppLocalizationsZh*>(&strings) != nullptr;
}

}  // namespace kelvara
