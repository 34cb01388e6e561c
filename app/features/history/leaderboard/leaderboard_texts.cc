/*
 * Turns leaderboard data into texts and layout numbers for the board, in Chinese when the locale
 * name begins with "zh" and in English otherwise. leaderboardChartModel sorts a window's
 * distribution and sizes its axis and bars with leaderboardNiceStep and leaderboardBarWidth.
 * leaderboardPageModel picks which of the four bodies a window tab shows from the provider state,
 * and keeps the previous page while a reload runs.
 */
#include "app/features/history/leaderboard/leaderboard_texts.h"


#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "app/base/log.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_extras.h"
#include "app/l10n/country.h"
#include "app/l10n/decimal_format.h"

namespace kelvara {
namespace {

// rfind from position 0 is a prefix test, so "zh", "zh_CN" and "zh_Hant" all count as Chinese.
bool chinese(const AppLocalizations& strings) { return strings.localeName().rfind("zh", 0) == 0; }

}  // namespace

std::string leaderboardWindowLabel(const AppLocalizations& strings, std::string_view kind) {
  const bool zh = chinese(strings);
  if (kind == "day") return zh ? "今日" : "Today";
  if (kind == "week") return zh ? "本周" : "Week";
  if (kind == "month") return zh ? "本月" : "Month";
  if (kind == "year") return zh ? "本年" : "Year";
  return zh ? "全部" : "All time";
}

std::string leaderboardSubtitle(const AppLocalizations& strings, std::optional<Instant> fetchedAt,
                                Instant now) {
  std::string text = chinese(strings) ? "按 25 分钟标准番茄换算" : "Counted as 25-min standard pomodoros";
  if (!fetchedAt) return text;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - *fetchedAt).count();
  // The age is truncated to whole minutes; a fetch time later than now gives 0 instead of a
  // negative age.
  return text + " · " + leaderboardUpdatedAgo(strings, static_cast<int>(std::max<int64_t>(0, minutes)));
}

std::string leaderboardDisplayName(const AppLocalizations& strings, const std::string& nickname,
                                   bool isMe) {
  // Every other nickname, the empty one included, is shown exactly as sent.
  if (nickname != kAnonymousNickname) return nickname;
  const bool zh = chinese(strings);
  std::string name = zh ? "匿名用户" : "Anonymous";
  if (isMe) name += zh ? " (你)" : " (you)";
  return name;
}

std::string formatAvgPerDay(double value) {
  // Compared on the decimal a user reads: 0.1 stored as 0.09999… still counts.
  if (value < 0.1 - 1e-9) return "<0.1";
  return formatDecimal(value, 1);
}

int leaderboardNiceStep(int maxUsers) {
  static constexpr std::array<int, 11> kSteps = {1, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};
  for (int step : kSteps) {
    // The tick count is ⌈maxUsers / step⌉ + 1. For 30 users, step 1 gives 31 ticks and step 5
    // gives 7, so 5 is chosen. Above 30000 no step fits, and 5000 is returned anyway.
    if ((maxUsers + step - 1) / step + 1 <= 7) return step;
  }
  return 5000;
}

double leaderboardBarWidth(size_t bins) {
  if (bins <= 10) return 16;
  if (bins <= 20) return 8;
  if (bins <= 50) return 4;
  return 2;
}

int leaderboardLabelStride(size_t bins, double width) {
  // Width 300 leaves 272, room for 9 labels, so 40 bins are labeled every 5th. Widths up to 68
  // count as 40 and still leave room for 2, and 0 bins give stride 1.
  const double available = std::clamp(width - 28, 40.0, 99999.0);
  const int room = std::clamp(static_cast<int>(std::floor(available / 28)), 2, 30);
  const int stride = static_cast<int>((bins + room - 1) / room);
  return std::clamp(stride, 1, 999);
}

std::optional<std::string> leaderboardRankLine(const AppLocalizations& strings,
                                               const std::optional<LeaderboardMeta>& meta) {
  if (!meta || !meta->myRank || meta->totalUsers <= 0) return std::nullopt;
  // This is the share of users ranked below. Rank 3 of 200 gives 98.5, shown with no decimals; a
  // share below 10 keeps one decimal, and rank 1 of 1 gives 0.
  const double p = (1.0 - static_cast<double>(*meta->myRank) / meta->totalUsers) * 100;
  const std::string percent = formatDecimal(p, p >= 10 ? 0 : 1);
  const std::string rank = std::to_string(*meta->myRank);
  if (chinese(strings)) return "你排名 " + rank + "，超过 " + percent + "% 的用户";
  return "Rank " + rank + " · ahead of " + percent + "% of users";
}

std::string leaderboardBarTooltip(const AppLocalizations& strings, const DistributionPoint& point) {
  if (chinese(strings)) {
    return "番茄数：" + std::to_string(point.pomodoros) + "，人数：" + std::to_string(point.userCount);
  }
  return std::to_string(point.pomodoros) + " 🍅 · " + std::to_string(point.userCount) + " users";
}

std::string leaderboardDistributionHeading(const AppLocalizations& strings,
                                           std::string_view windowLabel) {
  return std::string(windowLabel) + (chinese(strings) ? " 番茄数分布" : " pomodoro distribution");
}

std::string leaderboardCountryName(const std::string& code, const std::string& localeName) {
  return countryDisplayName(code, localeName);
}

LeaderboardWords leaderboardWords(const AppLocalizations& strings) {
  const bool zh = chinese(strings);
  return {zh ? "加载失败" : "Failed to load", zh ? "重试" : "Retry",
          zh ? "还没人上榜，去种第一颗番茄吧" : "No one on the board yet — go grow the first tomato",
          zh ? "人数" : "Users", zh ? "番茄数" : "Pomodoros"};
}

std::string leaderboardErrorText(const std::exception_ptr& error) {
  try {
    // A LeaderboardUnavailable shows its raw reason code, such as not_signed_in; any other
    // exception is described by describeCurrentException.
    std::rethrow_exception(error);
  } catch (const LeaderboardUnavailable& unavailable) {
    return unavailable.reason();
  } catch (...) {
    return describeCurrentException();
  }
}

LeaderboardChartModel leaderboardChartModel(std::vector<DistributionPoint> points,
                                            const std::optional<LeaderboardMeta>& meta) {
  LeaderboardChartModel model;
  // The sort is stable, so bins with equal pomodoros keep the order the backend sent.
  std::stable_sort(points.begin(), points.end(),
                   [](const auto& a, const auto& b) { return a.pomodoros < b.pomodoros; });
  int maxUsers = 0;
  for (const auto& point : points) maxUsers = std::max(maxUsers, point.userCount);
  // An empty or all-zero distribution still gets an axis of height 1.
  model.maxUsers = maxUsers <= 0 ? 1 : maxUsers;
  model.step = leaderboardNiceStep(model.maxUsers);
  // maxUsers is rounded up to a multiple of step: 31 users take step 10, so the axis tops out at
  // 40.
  model.axisTop = model.step * ((model.maxUsers + model.step - 1) / model.step);
  model.barWidth = leaderboardBarWidth(points.size());
  model.ownPomodoros = meta ? meta->myPomodoros : 0;
  model.points = std::move(points);
  return model;
}

LeaderboardPageModel leaderboardPageModel(const LeaderboardState& state, std::string_view kind,
                                          const LeaderboardPageModel* previous) {
  LeaderboardPageModel page;
  // During a reload, a page already showing an error, an empty list or content stays as it was.
  // With no snapshot the spinner stays until the first one arrives. When a reload runs over a
  // snapshot while only a spinner is shown, the code falls through and draws that snapshot.
  if (state.loading) {
    if (previous && previous->kind != LeaderboardBodyKind::spinner) return *previous;
    if (!state.snapshot) return page;  // the first load
  }
  if (state.error) {
    page.kind = LeaderboardBodyKind::error;
    page.errorText = leaderboardErrorText(state.error);
    return page;
  }
  if (!state.snapshot) return page;
  const std::string key(kind);
  const auto& snapshot = *state.snapshot;
  if (auto it = snapshot.rowsByWindow.find(key); it != snapshot.rowsByWindow.end()) page.rows = it->second;
  if (auto it = snapshot.distributionByWindow.find(key); it != snapshot.distributionByWindow.end()) {
    page.points = it->second;
  }
  if (auto it = snapshot.countriesByWindow.find(key); it != snapshot.countriesByWindow.end()) {
    page.countries = it->second;
  }
  if (auto it = snapshot.metaByWindow.find(key); it != snapshot.metaByWindow.end()) page.meta = it->second;
  // Countries or meta alone do not make content: with no rows and no bins, the page is shown as
  // empty.
  page.kind = page.rows.empty() && page.points.empty() ? LeaderboardBodyKind::empty
                                                       : LeaderboardBodyKind::content;
  return page;
}

}  // namespace kelvara
