/*
 * Tests groupLeaderboardReplies, which turns the four leaderboard replies (top rows, per-user
 * meta, pomodoro distribution and countries) into one LeaderboardSnapshot keyed by window kind. It
 * also tests leaderboardTzOffsetMinutes. The group helper parses four JSON texts in that fixed
 * order and decodes them with one fetch instant and the user "me". topRow supplies a complete top
 * row that each case alters. Cases cover empty replies, row order, nullable and malformed columns
 * (a malformed one must raise LeaderboardDecodeError for the whole decode) and the zone offset at
 * given instants.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include <nlohmann/json.hpp>

#include "app/features/history/leaderboard/leaderboard_decode.h"

namespace kelvara {
namespace {

using nlohmann::json;

LeaderboardSnapshot group(const std::string& top, const std::string& meta = "[]",
                          const std::string& dist = "[]", const std::string& countries = "[]") {
  // Position matters: the decoder receives the replies as top, meta, distribution, countries.
  const json t = json::parse(top), m = json::parse(meta), d = json::parse(dist),
             c = json::parse(countries);
  return groupLeaderboardReplies({t, m, d, c}, Instant(std::chrono::seconds(1000)), "me");
}

json topRow(json overrides) {
  json row = {{"window_kind", "day"}, {"rank", 1},       {"user_id", "u1"}, {"nickname", "Ann"},
              {"country", "DE"},      {"pomodoros", 12}, {"avg_per_day", 1.5}};
  // Assigning a null value stores a JSON null rather than dropping the column, which is why the
  // average test erases avg_per_day itself.
  for (auto& [key, value] : overrides.items()) row[key] = value;
  return row;
}

TEST(LeaderboardDecode, FourEmptyRepliesGiveTheFiveEmptyWindowsAndNothingElse) {
  // Even an empty top reply yields the five known windows, each with an empty row list, while the
  // other three maps stay empty. The description lists the windows in alphabetical order.
  auto snapshot = group("[]");
  ASSERT_EQ(snapshot.rowsByWindow.size(), 5u);
  for (auto kind : kLeaderboardWindowKinds) {
    EXPECT_TRUE(snapshot.rowsByWindow.at(std::string(kind)).empty()) << kind;
  }
  EXPECT_TRUE(snapshot.metaByWindow.empty());
  EXPECT_TRUE(snapshot.distributionByWindow.empty());
  EXPECT_TRUE(snapshot.countriesByWindow.empty());
  EXPECT_EQ(snapshot.userId, "me");
  EXPECT_EQ(describeLeaderboardGrouping(snapshot),
            "rows={all: 0, day: 0, month: 0, week: 0, year: 0} meta=0 dist=0 countries=0");
}

// Rows keep their reply order within a window. The unknown kind "decade" gets its own key, making
// six. A null nickname becomes "" and a null country becomes nullopt.
TEST(LeaderboardDecode, RowsKeepTheirOrderAndAnUnknownKindIsStoredUnderItsOwnKey) {
  json top = json::array({topRow({{"rank", 1}, {"user_id", "a"}}),
                          topRow({{"window_kind", "decade"}, {"user_id", "x"}}),
                          topRow({{"rank", 2}, {"user_id", "b"}, {"nickname", nullptr},
                                  {"country", nullptr}})});
  auto snapshot = group(top.dump());
  ASSERT_EQ(snapshot.rowsByWindow.at("day").size(), 2u);
  EXPECT_EQ(snapshot.rowsByWindow.at("day")[0].userId, "a");
  EXPECT_EQ(snapshot.rowsByWindow.at("day")[1].userId, "b");
  EXPECT_EQ(snapshot.rowsByWindow.at("day")[1].nickname, "");
  EXPECT_EQ(snapshot.rowsByWindow.at("day")[1].country, std::nullopt);
  EXPECT_EQ(snapshot.rowsByWindow.at("decade").size(), 1u);
  EXPECT_TRUE(snapshot.rowsByWindow.at("week").empty());
  EXPECT_EQ(snapshot.rowsByWindow.size(), 6u);
}

TEST(LeaderboardDecode, NicknameAndAverageColumns) {
  struct Case {
    json nickname;
    json average;  // null member: the column is left out
    bool dropAverage;
    std::string wantNickname;
    double wantAverage;
  };
  const std::string marker(kAnonymousNickname);
  // A numeric string is parsed as a number, so "2.5" gives 2.5. Unparseable strings ("abc", "",
  // "1.5x"), a null and a missing column all give 0. The anonymous marker is kept as is.
  const Case cases[] = {
      {"Ann", "2.5", false, "Ann", 2.5},  {nullptr, "abc", false, "", 0},
      {marker, nullptr, false, marker, 0}, {"", nullptr, true, "", 0},
      {"Bo", 3, false, "Bo", 3.0},        {"Cy", 0.05, false, "Cy", 0.05},
      {"Di", "", false, "Di", 0},         {"Ed", "1.5x", false, "Ed", 0},
  };
  for (const auto& c : cases) {
    json row = topRow({{"nickname", c.nickname}, {"avg_per_day", c.average}});
    if (c.dropAverage) row.erase("avg_per_day");
    auto snapshot = group(json::array({row}).dump());
    const auto& decoded = snapshot.rowsByWindow.at("day").at(0);
    EXPECT_EQ(decoded.nickname, c.wantNickname) << row.dump();
    EXPECT_DOUBLE_EQ(decoded.avgPerDay, c.wantAverage) << row.dump();
  }
}

// The second day meta row replaces the first, and its nulls give 0 users, no rank and 0 pomodoros.
// The week row decodes without my_user_id. A null bin user_count gives 0. Country codes keep their
// case, and the string average "10.0" becomes 10.0.
TEST(LeaderboardDecode, NullableCountsGiveZeroAndALaterMetaRowWins) {
  auto snapshot = group(
      "[]",
      R"([{"window_kind":"day","total_users":5,"my_user_id":"me","my_rank":2,"my_pomodoros":7},
          {"window_kind":"day","total_users":null,"my_user_id":null,"my_rank":null,"my_pomodoros":null},
          {"window_kind":"week","total_users":9,"my_rank":4,"my_pomodoros":3}])",
      R"([{"window_kind":"day","pomodoros":0,"user_count":null},{"window_kind":"day","pomodoros":4,"user_count":2}])",
      R"([{"window_kind":"all","country":"de","user_count":3,"total_pomodoros":30,"avg_pomodoros":"10.0"}])");
  EXPECT_EQ(snapshot.metaByWindow.at("day"), (LeaderboardMeta{0, std::nullopt, 0}));
  EXPECT_EQ(snapshot.metaByWindow.at("week"), (LeaderboardMeta{9, 4, 3}));
  EXPECT_EQ(snapshot.distributionByWindow.at("day"),
            (std::vector<DistributionPoint>{{0, 0}, {4, 2}}));
  EXPECT_EQ(snapshot.countriesByWindow.at("all"), (std::vector<CountryRank>{{"de", 3, 30, 10.0}}));
  // The counts in the description are windows, not rows: two meta windows, one distribution window
  // and one countries window.
  EXPECT_EQ(describeLeaderboardGrouping(snapshot),
            "rows={all: 0, day: 0, month: 0, week: 0, year: 0} meta=2 dist=1 countries=1");
}

TEST(LeaderboardDecode, AMalformedReplyFailsTheWholeDecode) {
  const std::string goodTop = json::array({topRow({})}).dump();
  struct Case {
    const char* what;
    std::string top, meta, dist, countries;
  };
  // Unlike a bin's user_count, a country's user_count may not be null. A whole reply of null also
  // fails, even though an empty array is accepted.
  const Case cases[] = {
      {"null rank", json::array({topRow({{"rank", nullptr}})}).dump(), "[]", "[]", "[]"},
      {"null pomodoros", json::array({topRow({{"pomodoros", nullptr}})}).dump(), "[]", "[]", "[]"},
      {"numeric user id", json::array({topRow({{"user_id", 42}})}).dump(), "[]", "[]", "[]"},
      {"missing window", R"([{"rank":1,"user_id":"a","pomodoros":1}])", "[]", "[]", "[]"},
      {"fractional rank", json::array({topRow({{"rank", 1.5}})}).dump(), "[]", "[]", "[]"},
      {"average as object", json::array({topRow({{"avg_per_day", json::object()}})}).dump(), "[]",
       "[]", "[]"},
      {"top not an array", R"({"window_kind":"day"})", "[]", "[]", "[]"},
      {"element not an object", "[1]", "[]", "[]", "[]"},
      {"meta user id a number", goodTop, R"([{"window_kind":"day","my_user_id":5}])", "[]", "[]"},
      {"meta rank a string", goodTop, R"([{"window_kind":"day","my_rank":"1"}])", "[]", "[]"},
      {"null distribution", goodTop, "[]", "null", "[]"},
      {"bin without pomodoros", goodTop, "[]", R"([{"window_kind":"day","user_count":1}])", "[]"},
      {"country null", goodTop, "[]", "[]",
       R"([{"window_kind":"day","country":null,"user_count":1,"total_pomodoros":1}])"},
      {"country users null", goodTop, "[]", "[]",
       R"([{"window_kind":"day","country":"DE","user_count":null,"total_pomodoros":1}])"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(group(c.top, c.meta, c.dist, c.countries), LeaderboardDecodeError) << c.what;
  }
}

// Sets TZ for its lifetime and restores the previous value, or unsets TZ, when destroyed.
class TimeZoneScope {
 public:
  explicit TimeZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) _old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZoneScope() {
    if (_old) setenv("TZ", _old->c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> _old;
};

// The offset is east-positive and depends on the instant passed. St. John's is 3:30 behind UTC in
// winter (-210) and 2:30 behind in summer (-150), and Kathmandu is 5:45 ahead (345).
TEST(LeaderboardDecode, TheOffsetIsInWholeMinutesOfTheZoneAtTheFetch) {
  const Instant winter = Instant(std::chrono::seconds(1767225600));  // 2026-01-01 00:00 UTC
  const Instant summer = Instant(std::chrono::seconds(1782864000));  // 2026-07-01 00:00 UTC
  struct Case {
    const char* zone;
    Instant at;
    int want;
  };
  const Case cases[] = {
      {"Asia/Kathmandu", winter, 345},     {"America/St_Johns", winter, -210},
      {"America/St_Johns", summer, -150},  {"Asia/Shanghai", winter, 480},
      {"UTC", winter, 0},
  };
  for (const auto& c : cases) {
    // The scope lives inside the loop, so each case restores TZ before the next one sets it.
    TimeZoneScope zone(c.zone);
    EXPECT_EQ(leaderboardTzOffsetMinutes(c.at), c.want) << c.zone;
  }
}

}  // namespace
}  // namespace kelvara
