/*
 * Builds the English texts that take numbers, dates or inserted texts. Counted phrases go through
 * choosePlural, which picks the singular text only for a count of exactly 1, so 0 and negative
 * counts read as plural. Dates go through formatDateSkeleton with this object's localeName, so the
 * locale's own patterns set the month-day order. No method keeps state between calls.
 */
#include "app/l10n/app_localizations_en.h"

#include "app/l10n/locale_formatting.h"

namespace kelvara {
namespace {

using std::to_string;

}  // namespace

std::string AppLocalizationsEn::reminderDaysNBefore(int days) const {
  // A days value of 1 gives "1 day before"; 0 gives "0 days before", because only exactly 1 takes
  // the singular.
  return choosePlural(days, "1 day before", to_string(days) + " days before");
}

std::string AppLocalizationsEn::pomodoroCounters(int todayOrdinal, int basketOrdinal) const {
  // For 3 and 12 this gives "#3 today · #12 in basket"; ordinals need no plural choice.
  return "#" + to_string(todayOrdinal) + " today · #" + to_string(basketOrdinal) + " in basket";
}

std::string AppLocalizationsEn::todayCompletedCount(int count) const {
  return choosePlural(count, "1 pomodoro completed today",
                      to_string(count) + " pomodoros completed today");
}

std::string AppLocalizationsEn::thisWeekRange(std::chrono::year_month_day weekStart,
                                              std::chrono::year_month_day weekEnd) const {
  // Both ends use the "Md" skeleton, and formatDateSkeleton raises std::invalid_argument for a
  // date that is not a real calendar date, so the whole call fails rather than returning half a
  // range.
  return "Week (" + formatDateSkeleton(localeName(), "Md", weekStart) + " – " +
         formatDateSkeleton(localeName(), "Md", weekEnd) + ")";
}

std::string AppLocalizationsEn::formatLongDate(std::chrono::year_month_day date) const {
  return formatDateSkeleton(localeName(), "yMd", date);
}

std::string AppLocalizationsEn::todayHarvestSummary(int tomatoes, int todos) const {
  const std::string todoPart = choosePlural(todos, "1 todo", to_string(todos) + " todos");
  return choosePlural(tomatoes, "Today: 1 tomato, ",
                      "Today: " + to_string(tomatoes) + " tomatoes, ") +
         todoPart;
}

std::string AppLocalizationsEn::potatoRankingTitle(std::string_view period) const {
  return "Top 10 todos (" + std::string(period) + ")";
}

std::string AppLocalizationsEn::periodTagTitle(std::string_view period) const {
  return std::string(period) + " tag distribution";
}

std::string AppLocalizationsEn::pomodoroMinutes(int minutes) const {
  return to_string(minutes) + "-min pomodoro";
}

std::string AppLocalizationsEn::rangeDetailSheetTitle(std::string_view rangeLabel) const {
  return "Details · " + std::string(rangeLabel);
}

std::string AppLocalizationsEn::confirmDeleteDaysMsg(int days, int records) const {
  // There is no choosePlural here; "(s)" covers every count in one text, so 2 and 9 give "Delete 2
  // day(s), 9 pomodoro record(s)?".
  return "Delete " + to_string(days) + " day(s), " + to_string(records) + " pomodoro record(s)?";
}

std::string AppLocalizationsEn::confirmDeleteSelectedMsg(int count) const {
  return "Delete " + to_string(count) + " selected pomodoro record(s)?";
}

std::string AppLocalizationsEn::confirmDeleteTasksMsg(int count) const {
  return choosePlural(count, "Delete 1 selected todo?",
                      "Delete " + to_string(count) + " selected todos?");
}

std::string AppLocalizationsEn::confirmUncompleteTasksMsg(int count) const {
  return choosePlural(count, "Mark 1 todo as not done?",
                      "Mark " + to_string(count) + " todos as not done?");
}

std::string AppLocalizationsEn::minutesLabel(int minutes) const { return to_string(minutes) + " min"; }

std::string AppLocalizationsEn::leaderboardCountryStats(int users, std::string_view average) const {
  // Only the user count is pluralised. The average is inserted as given, so its decimals come from
  // the caller; 1 and "3.5" give "1 user · 3.5 🍅/person".
  return choosePlural(users, "1 user · ", to_string(users) + " users · ") +
         std::string(average) + " 🍅/person";
}

std::string AppLocalizationsEn::leaderboardAvgPerDay(std::string_view average) const {
  return "(" + std::string(average) + "/day)";
}

}  // namespace kelvara
