/*
 * Turns the JSON replies of four leaderboard procedures into one LeaderboardSnapshot, grouped by
 * each row's window_kind. RowReader wraps one row object: required readers throw when a column is
 * null or missing, optional readers give nullopt, and a wrong JSON type throws in both. Each
 * failure is a LeaderboardDecodeError naming the procedure, so one bad row fails the whole
 * snapshot. The file also offers a short text summary of a snapshot and the local UTC offset in
 * minutes.
 */
#include "app/features/history/leaderboard/leaderboard_decode.h"

#include <charconv>
#include <ctime>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvara {
namespace {

using nlohmann::json;

// Gives messages such as "leaderboard_top: rank is null or missing".
[[noreturn]] void fail(std::string_view procedure, std::string_view detail) {
  throw LeaderboardDecodeError(std::string(procedure) + ": " + std::string(detail));
}

// One row object of one procedure, with typed column readers.
class RowReader {
 public:
  // Checked at construction, so every reader can assume an object.
  RowReader(std::string_view procedure, const json& row) : _procedure(procedure), _row(row) {
    if (!row.is_object()) fail(procedure, "a row is not an object");
  }

  // Gives null only for an absent column; a column holding JSON null is returned and handled by
  // the callers.
  const json* find(const char* column) const {
    auto it = _row.find(column);
    return it == _row.end() ? nullptr : &*it;
  }

  std::optional<std::string> optionalText(const char* column) const {
    const json* value = find(column);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) wrongType(column, "a string");
    return value->get<std::string>();
  }
  std::string text(const char* column) const {
    auto value = optionalText(column);
    if (!value) missing(column);
    return *value;
  }

  std::optional<int> optionalInteger(const char* column) const {
    const json* value = find(column);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_number_integer()) wrongType(column, "an integer");
    // Read at 64 bits, then narrowed. A value of 3000000000, above the int maximum of 2147483647,
    // fails as out of range instead of wrapping.
    const auto wide = value->get<std::int64_t>();
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
      fail(_procedure, std::string(column) + " is out of range");
    }
    return static_cast<int>(wide);
  }
  int integer(const char* column) const {
    auto value = optionalInteger(column);
    if (!value) missing(column);
    return *value;
  }

  // A number, or a string holding a decimal number; null, absent or no number gives 0.
  double average(const char* column) const {
    const json* value = find(column);
    if (!value || value->is_null()) return 0;
    if (value->is_number()) return value->get<double>();
    if (!value->is_string()) wrongType(column, "a number or a decimal string");
    const auto& text = value->get_ref<const std::string&>();
    double parsed = 0;
    const char* end = text.data() + text.size();
    // The whole string must parse: "12.5" gives 12.5, while "12.5x", " 12" or an empty string
    // gives 0.
    auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    return ec == std::errc() && ptr == end ? parsed : 0;
  }

 private:
  [[noreturn]] void wrongType(const char* column, const char* expected) const {
    fail(_procedure, std::string(column) + " is not " + expected);
  }
  [[noreturn]] void missing(const char* column) const {
    fail(_procedure, std::string(column) + " is null or missing");
  }

  std::string_view _procedure;
  // Both members refer to the caller's data, so a reader must not outlive the reply or the
  // procedure name.
  const json& _row;
};

template <typename F>
void forEachRow(std::string_view procedure, const json& reply, F&& onRow) {
  // An empty array is valid and yields no rows.
  if (!reply.is_array()) fail(procedure, "the reply is not an array");
  for (const auto& row : reply) onRow(RowReader(procedure, row));
}

}  // namespace

LeaderboardSnapshot groupLeaderboardReplies(const LeaderboardReplies& replies, Instant fetchedAt,
                                            std::string userId) {
  LeaderboardSnapshot snapshot;
  // Creates an empty list for each known window kind, so every kind appears even with no rows.
  // Kinds seen only in replies are added as they come.
  for (auto kind : kLeaderboardWindowKinds) snapshot.rowsByWindow[std::string(kind)];
  forEachRow("leaderboard_top", replies.top, [&](const RowReader& row) {
    auto kind = row.text("window_kind");
    LeaderboardRow decoded;
    decoded.rank = row.integer("rank");
    decoded.userId = row.text("user_id");
    decoded.nickname = row.optionalText("nickname").value_or("");
    decoded.country = row.optionalText("country");
    decoded.pomodoros = row.integer("pomodoros");
    decoded.avgPerDay = row.average("avg_per_day");
    snapshot.rowsByWindow[kind].push_back(std::move(decoded));
  });
  forEachRow("leaderboard_meta", replies.meta, [&](const RowReader& row) {
    auto kind = row.text("window_kind");
    LeaderboardMeta decoded;
    // Missing totals and counts become 0; my_rank stays optional.
    decoded.totalUsers = row.optionalInteger("total_users").value_or(0);
    (void)row.optionalText("my_user_id");  // only its type is checked
    decoded.myRank = row.optionalInteger("my_rank");
    decoded.myPomodoros = row.optionalInteger("my_pomodoros").value_or(0);
    snapshot.metaByWindow[kind] = decoded;  // a later row of a kind wins
  });
  forEachRow("pomodoro_distribution", replies.distribution, [&](const RowReader& row) {
    auto kind = row.text("window_kind");
    DistributionPoint decoded;
    decoded.pomodoros = row.integer("pomodoros");
    decoded.userCount = row.optionalInteger("user_count").value_or(0);
    snapshot.distributionByWindow[kind].push_back(decoded);
  });
  forEachRow("top_countries", replies.countries, [&](const RowReader& row) {
    auto kind = row.text("window_kind");
    CountryRank decoded;
    decoded.country = row.text("country");
    decoded.userCount = row.integer("user_count");
    decoded.totalPomodoros = row.integer("total_pomodoros");
    decoded.avgPomodoros = row.average("avg_pomodoros");
    snapshot.countriesByWindow[kind].push_back(std::move(decoded));
  });
  snapshot.fetchedAt = fetchedAt;
  snapshot.userId = std::move(userId);
  return snapshot;
}

// Gives text such as "rows={k1: 3, k2: 0} meta=1 dist=1 countries=0", with kinds in the map's
// iteration order.
std::string describeLeaderboardGrouping(const LeaderboardSnapshot& snapshot) {
  std::string text = "rows={";
  bool first = true;
  for (const auto& [kind, rows] : snapshot.rowsByWindow) {
    if (!first) text += ", ";
    first = false;
    text += kind + ": " + std::to_string(rows.size());
  }
  text += "} meta=" + std::to_string(snapshot.metaByWindow.size());
  text += " dist=" + std::to_string(snapshot.distributionByWindow.size());
  text += " countries=" + std::to_string(snapshot.countriesByWindow.size());
  return text;
}

int leaderboardTzOffsetMinutes(Instant at) {
  // localtime_r and tm_gmtoff follow POSIX/glibc. tm_gmtoff counts seconds east of UTC, so
  // UTC+5:30 gives 19800 seconds and thus 330 minutes.
  const std::time_t seconds = static_cast<std::time_t>(toUnixSeconds(at));
  std::tm local{};
  localtime_r(&seconds, &local);
  return static_cast<int>(local.tm_gmtoff / 60);  // integer division drops toward zero
}

}  // namespace kelvara
