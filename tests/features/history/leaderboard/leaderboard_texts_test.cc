/*
 * Checks leaderboard display texts in English and Chinese, together with the chart and page models
 * built from leaderboard data. It covers the subtitle with the snapshot's age, names for the
 * anonymous marker, average formatting, the chart's axis scale, bar width and label stride, the
 * rank line, country names by locale and the page body chosen from provider state. The en and zh
 * helpers load each string table once into a function-local static and hand out references to it.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/features/history/leaderboard/leaderboard_texts.h"
#include "app/l10n/app_localizations.h"

namespace kelvara {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

const AppLocalizations& en() {
  // The static shared_ptr keeps the table alive for the whole process, so the returned reference
  // stays valid.
  static auto strings = appStringsFor("en");
  return *strings;
}
const AppLocalizations& zh() {
  static auto strings = appStringsFor("zh");
  return *strings;
}

TEST(LeaderboardTexts, SubtitleAgesInWholeMinutes) {
  const Instant now(seconds(1767225600));
  struct Case {
    Micros age;
    std::string english, chinese;
  };
  // Under a minute reads "Just now". Whole minutes are floored below an hour (59:59 gives 59m),
  // and hours are floored too (179 minutes gives 2h).
  const Case cases[] = {
      {seconds(0), " · Just now", " · 刚刚更新"},
      {seconds(59), " · Just now", " · 刚刚更新"},
      {minutes(59) + seconds(59), " · 59m ago", " · 59 分钟前"},
      {minutes(60), " · 1h ago", " · 1 小时前"},
      {minutes(179), " · 2h ago", " · 2 小时前"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(leaderboardSubtitle(en(), now - c.age, now), "Counted as 25-min standard pomodoros" + c.english);
    EXPECT_EQ(leaderboardSubtitle(zh(), now - c.age, now), "按 25 分钟标准番茄换算" + c.chinese);
  }
  EXPECT_EQ(leaderboardSubtitle(en(), std::nullopt, now), "Counted as 25-min standard pomodoros");
}

TEST(LeaderboardTexts, DisplayNamesAndAverages) {
  const std::string marker(kAnonymousNickname);
  struct Name {
    std::string nickname;
    bool isMe;
    std::string english, chinese;
  };
  // The marker becomes "Anonymous", with "(you)" added for the viewer. Any other name, including
  // "" and "anon", passes through whatever isMe says.
  const Name names[] = {
      {"Ann", true, "Ann", "Ann"},
      {"Ann", false, "Ann", "Ann"},
      {marker, true, "Anonymous (you)", "匿名用户 (你)"},
      {marker, false, "Anonymous", "匿名用户"},
      {"", false, "", ""},
      {"anon", false, "anon", "anon"},
  };
  for (const auto& n : names) {
    EXPECT_EQ(leaderboardDisplayName(en(), n.nickname, n.isMe), n.english);
    EXPECT_EQ(leaderboardDisplayName(zh(), n.nickname, n.isMe), n.chinese);
  }
  // Values below 0.1 show as "<0.1", others with one decimal. The test expects "0.3" for 0.25 and
  // "12.0" for 12.
  const std::pair<double, const char*> averages[] = {
      {0.05, "<0.1"}, {0.0, "<0.1"}, {0.1, "0.1"}, {0.25, "0.3"}, {2.5, "2.5"}, {12.0, "12.0"}};
  for (const auto& [value, text] : averages) EXPECT_EQ(formatAvgPerDay(value), text) << value;
  // The unknown window "decade" gets the "All time" label.
  EXPECT_EQ(leaderboardWindowLabel(en(), "decade"), "All time");
  EXPECT_EQ(leaderboardWindowLabel(zh(), "week"), "本周");
}

TEST(LeaderboardTexts, ChartScaleBarsAndStride) {
  struct Scale {
    int maxUsers, step, axisTop;
  };
  // The last two: even 5000 needs more than seven ticks; every bin at 0 accounts.
  const Scale scales[] = {{6, 1, 6}, {7, 5, 10}, {31, 10, 40}, {100000, 5000, 100000}, {0, 1, 1}};
  for (const auto& s : scales) {
    // The points are given out of order, and the chart model sorts its copy by pomodoros.
    std::vector<DistributionPoint> points = {{3, s.maxUsers}, {1, 0}};
    auto chart = leaderboardChartModel(points, std::nullopt);
    EXPECT_EQ(chart.step, s.step) << s.maxUsers;
    EXPECT_EQ(chart.axisTop, s.axisTop) << s.maxUsers;
    EXPECT_EQ(chart.points.front().pomodoros, 1);  // a sorted copy
  }
  // Bar width halves at each bin-count threshold: 16 for up to 10 bins, 8 up to 20, 4 up to 50 and
  // 2 beyond.
  const std::pair<size_t, double> widths[] = {{10, 16}, {11, 8}, {20, 8}, {21, 4}, {50, 4}, {51, 2}};
  for (const auto& [bins, width] : widths) EXPECT_EQ(leaderboardBarWidth(bins), width) << bins;
  EXPECT_EQ(leaderboardLabelStride(10, 400), 1);   // 13 labels fit
  // The stride is the bin count divided by the room, rounded up: 60/10 gives 6 and 5000/30 gives
  // 167.
  EXPECT_EQ(leaderboardLabelStride(60, 308), 6);   // room 10
  EXPECT_EQ(leaderboardLabelStride(60, 10), 30);   // room never below 2
  EXPECT_EQ(leaderboardLabelStride(5000, 100000), 167);  // room at most 30
}

TEST(LeaderboardTexts, RankLineAndOwnBin) {
  // The share ahead is (total − rank) / total: 27/30 gives 90% and 9/100 gives 9.0%. With no
  // users, no rank or no meta there is no line.
  EXPECT_EQ(leaderboardRankLine(en(), LeaderboardMeta{1, 1, 5}), "Rank 1 · ahead of 0.0% of users");
  EXPECT_EQ(leaderboardRankLine(en(), LeaderboardMeta{30, 3, 5}), "Rank 3 · ahead of 90% of users");
  EXPECT_EQ(leaderboardRankLine(zh(), LeaderboardMeta{30, 3, 5}), "你排名 3，超过 90% 的用户");
  EXPECT_EQ(leaderboardRankLine(en(), LeaderboardMeta{100, 91, 5}), "Rank 91 · ahead of 9.0% of users");
  EXPECT_EQ(leaderboardRankLine(en(), LeaderboardMeta{0, 1, 5}), std::nullopt);
  EXPECT_EQ(leaderboardRankLine(en(), LeaderboardMeta{5, std::nullopt, 5}), std::nullopt);
  EXPECT_EQ(leaderboardRankLine(en(), std::nullopt), std::nullopt);
  // ownPomodoros comes from the meta's pomodoros and is 0 when there is no meta.
  EXPECT_EQ(leaderboardChartModel({{0, 1}}, std::nullopt).ownPomodoros, 0);
  EXPECT_EQ(leaderboardChartModel({{0, 1}}, LeaderboardMeta{3, std::nullopt, 0}).ownPomodoros, 0);
  EXPECT_EQ(leaderboardChartModel({{0, 1}}, LeaderboardMeta{3, 1, 7}).ownPomodoros, 7);
  EXPECT_EQ(leaderboardBarTooltip(en(), {12, 3}), "12 🍅 · 3 users");
}

TEST(LeaderboardTexts, CountryNamesFallBackToTheCode) {
  // Codes match case-insensitively under a locale that may carry region and encoding. Unknown,
  // three-letter and empty codes come back unchanged.
  EXPECT_EQ(leaderboardCountryName("DE", "en"), "Germany");
  EXPECT_EQ(leaderboardCountryName("de", "en_US.UTF-8"), "Germany");
  EXPECT_EQ(leaderboardCountryName("CN", "zh_CN"), "中国");
  EXPECT_EQ(leaderboardCountryName("QQ", "en"), "QQ");
  EXPECT_EQ(leaderboardCountryName("DEU", "en"), "DEU");
  EXPECT_EQ(leaderboardCountryName("", "en"), "");
}

TEST(LeaderboardTexts, PagesFollowTheProviderState) {
  LeaderboardSnapshot snapshot;
  snapshot.rowsByWindow["day"] = {LeaderboardRow{1, "u1", "Ann", "DE", 4, 4}};
  snapshot.distributionByWindow["week"] = {{2, 1}};
  snapshot.countriesByWindow["month"] = {{"DE", 1, 4, 4}};
  using K = LeaderboardBodyKind;
  // Day has rows and week has only bins, and both count as content. Countries alone leave the page
  // empty, and loading with no data shows a spinner.
  const LeaderboardState loaded{false, snapshot, nullptr};
  EXPECT_EQ(leaderboardPageModel(loaded, "day", nullptr).kind, K::content);
  EXPECT_EQ(leaderboardPageModel(loaded, "week", nullptr).kind, K::content);  // bins only
  EXPECT_EQ(leaderboardPageModel(loaded, "month", nullptr).kind, K::empty);  // countries only
  EXPECT_EQ(leaderboardPageModel(LeaderboardState{true, {}, nullptr}, "day", nullptr).kind, K::spinner);

  // A reload keeps what the page showed, an error body too; a failure replaces data.
  const auto shown = leaderboardPageModel(loaded, "day", nullptr);
  // While reloading, the page keeps the body it showed before. A failure replaces it with an error
  // carrying the reason text, and a reload after that keeps showing the error.
  EXPECT_EQ(leaderboardPageModel(LeaderboardState{true, snapshot, nullptr}, "day", &shown).rows, shown.rows);
  const LeaderboardState failed{false, snapshot,
                                std::make_exception_ptr(LeaderboardUnavailable("not_signed_in"))};
  const auto error = leaderboardPageModel(failed, "day", &shown);
  EXPECT_EQ(error.kind, K::error);
  EXPECT_EQ(error.errorText, "not_signed_in");
  EXPECT_EQ(leaderboardPageModel(LeaderboardState{true, {}, nullptr}, "day", &error).kind, K::error);
}

}  // namespace
}  // namespace kelvara
