#pragma once

#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/time.h"

namespace kelvara {

// The windows the board knows, in the order the tabs show them; the backend's `window_kind`.
inline constexpr std::array<std::string_view, 5> kLeaderboardWindowKinds = {"day", "week", "month",
                                                                            "year", "all"};

// A nickname of exactly this text is an account that chose to appear anonymously.
inline constexpr std::string_view kAnonymousNickname = "\u2063anon";

// One ranked account.
struct LeaderboardRow {
  int rank = 0;
  std::string userId;
  std::string nickname;  // empty when the backend sent none
  std::optional<std::string> country;
  int pomodoros = 0;
  double avgPerDay = 0;

  bool operator==(const LeaderboardRow&) const = default;
};

// The signed-in user's standing in one window.
struct LeaderboardMeta {
  int totalUsers = 0;
  std::optional<int> myRank;
  int myPomodoros = 0;

  bool operator==(const LeaderboardMeta&) const = default;
};

// One bin of the distribution: `userCount` accounts have `pomodoros` pomodoros.
struct DistributionPoint {
  int pomodoros = 0;
  int userCount = 0;

  bool operator==(const DistributionPoint&) const = default;
};

struct CountryRank {
  std::string country;
  int userCount = 0;
  int totalPomodoros = 0;
  double avgPomodoros = 0;

  bool operator==(const CountryRank&) const = default;
};

// The result of one fetch, grouped by window kind. `rowsByWindow` always holds the five known
// kinds; the other maps only the kinds that came. `userId` is the account it was fetched for.
struct LeaderboardSnapshot {
  std::map<std::string, std::vector<LeaderboardRow>> rowsByWindow;
  std::map<std::string, LeaderboardMeta> metaByWindow;
  std::map<std::string, std::vector<DistributionPoint>> distributionByWindow;
  std::map<std::string, std::vector<CountryRank>> countriesByWindow;
  Instant fetchedAt{};
  std::string userId;

  bool operator==(const LeaderboardSnapshot&) const = default;
};

// Nothing to ask: `reason` is "not_configured" (no backend) or "not_signed_in" (no session).
class LeaderboardUnavailable : public std::runtime_error {
 public:
  explicit LeaderboardUnavailable(std::string reason)
      : std::runtime_error(reason), _reason(std::move(reason)) {}
  const std::string& reason() const { return _reason; }

 private:
  std::string _reason;
};

// A reply of a leaderboard procedure that does not have the shape the board reads.
class LeaderboardDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kelvara
