#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/time.h"
#include "app/features/history/leaderboard/leaderboard_values.h"

namespace kelvara {

class AppLocalizations;

// The presentation rules of the board, free of widgets. Chinese where the texts' locale is.

// "Today", "Week", "Month", "Year"; any other kind "All time".
std::string leaderboardWindowLabel(const AppLocalizations& strings, std::string_view kind);
// "Counted as 25-min standard pomodoros", with " · " and the age in whole minutes when there is
// a snapshot.
std::string leaderboardSubtitle(const AppLocalizations& strings, std::optional<Instant> fetchedAt,
                                Instant now);
// The nickname; the anonymity marker gives "Anonymous", on the own row with " (you)".
std::string leaderboardDisplayName(const AppLocalizations& strings, const std::string& nickname,
                                   bool isMe);
// One decimal from 0.1 on ("2.5", "0.1"), else "<0.1".
std::string formatAvgPerDay(double value);
// The first of 1, 5, 10 … 5000 giving at most seven axis ticks (⌈maxUsers / s⌉ + 1 ≤ 7).
int leaderboardNiceStep(int maxUsers);
// Bar width by the number of bins: 16, 8, 4 or 2.
double leaderboardBarWidth(size_t bins);
// Every how many bars the bottom axis labels one, for a chart `width` wide.
int leaderboardLabelStride(size_t bins, double width);
// "Rank r · ahead of p% of users" when meta ranks the user among more than none, else none.
std::optional<std::string> leaderboardRankLine(const AppLocalizations& strings,
                                               const std::optional<LeaderboardMeta>& meta);
// "p 🍅 · u users", the tooltip of a bar.
std::string leaderboardBarTooltip(const AppLocalizations& strings, const DistributionPoint& point);
// The heading over the chart: the window's label and " pomodoro distribution".
std::string leaderboardDistributionHeading(const AppLocalizations& strings, std::string_view windowLabel);
// The localized name of a two-letter country code, or the code itself.
std::string leaderboardCountryName(const std::string& code, const std::string& localeName);

struct LeaderboardWords {
  std::string failedToLoad, retry, empty, users, pomodoros;
};
LeaderboardWords leaderboardWords(const AppLocalizations& strings);

// The text shown for a failure: the reason code for "nothing to ask", else the error's own text.
std::string leaderboardErrorText(const std::exception_ptr& error);

// What one window's page shows.
struct LeaderboardChartModel {
  std::vector<DistributionPoint> points;  // sorted by pomodoros
  int maxUsers = 1;
  int step = 1;
  int axisTop = 1;
  double barWidth = 16;
  int ownPomodoros = 0;  // the highlighted bin
};
LeaderboardChartModel leaderboardChartModel(std::vector<DistributionPoint> points,
                                            const std::optional<LeaderboardMeta>& meta);

enum class LeaderboardBodyKind { spinner, error, empty, content };
struct LeaderboardPageModel {
  LeaderboardBodyKind kind = LeaderboardBodyKind::spinner;
  std::string errorText;
  std::vector<LeaderboardRow> rows;
  std::vector<DistributionPoint> points;
  std::vector<CountryRank> countries;
  std::optional<LeaderboardMeta> meta;
};

// The provider's state as the board shows it: `loading` with or without an earlier result,
// the snapshot (only one fetched for `userId`) and the error.
struct LeaderboardState {
  bool loading = false;
  std::optional<LeaderboardSnapshot> snapshot;
  std::exception_ptr error;
};
// The page of `kind`; during a reload `previous` stays.
LeaderboardPageModel leaderboardPageModel(const LeaderboardState& state, std::string_view kind,
                                          const LeaderboardPageModel* previous);

}  // namespace kelvara
