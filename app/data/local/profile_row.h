#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/base/time.h"
#include "app/data/local/column.h"
#include "app/data/local/database_error.h"
#include "app/data/local/sql_value.h"
#include "app/data/local/value.h"

namespace kelvara {

// The public profile of a signed-in user: a row of `profiles`, keyed by user id.
struct Profile {
  std::string userId;
  std::string nickname;               // 1 to 20 UTF-16 code units
  std::optional<std::string> country;  // country code
  std::optional<Instant> nicknameUpdatedAt;
  bool anonymousInLeaderboard = false;
  Instant createdAt;
  Instant updatedAt;
  std::optional<Instant> deletedAt;
  std::optional<Instant> syncedAt;

  bool operator==(const Profile&) const = default;
};

struct ProfilesTable;

// A change set of `profiles`, one slot per column in column order.
struct ProfilesCompanion {
  using Table = ProfilesTable;

  Value<std::string> userId;
  Value<std::string> nickname;
  Value<std::optional<std::string>> country;
  Value<std::optional<Instant>> nicknameUpdatedAt;
  Value<bool> anonymousInLeaderboard;
  Value<Instant> createdAt;
  Value<Instant> updatedAt;
  Value<std::optional<Instant>> deletedAt;
  Value<std::optional<Instant>> syncedAt;
  Value<int64_t> rowid;  // SQLite's own row number; nothing fills it

  // The insert form: the required columns, plus whichever optional slots `rest` gives.
  static ProfilesCompanion insert(std::string userId, std::string nickname, Instant createdAt, Instant updatedAt,
                                  ProfilesCompanion rest = {});
  std::vector<std::pair<std::string_view, SqlValue>> toColumns() const;

  bool operator==(const ProfilesCompanion&) const = default;
};

// Nickname length limits, counted in UTF-16 code units as the backend counts them.
inline constexpr size_t kNicknameMinLength = 1;
inline constexpr size_t kNicknameMaxLength = 20;

struct ProfilesTable {
  using Row = Profile;
  using Companion = ProfilesCompanion;
  static constexpr std::string_view name = "profiles";
  static constexpr std::string_view rowTypeName = "Profile";
  static constexpr std::string_view companionTypeName = "ProfilesCompanion";
  static constexpr std::array<std::string_view, 1> primaryKey{"user_id"};
  static constexpr auto columns = std::make_tuple(
      column("user_id", "userId", &Profile::userId, &ProfilesCompanion::userId),
      column("nickname", "nickname", &Profile::nickname, &ProfilesCompanion::nickname),
      column("country", "country", &Profile::country, &ProfilesCompanion::country),
      column("nickname_updated_at", "nicknameUpdatedAt", &Profile::nicknameUpdatedAt,
             &ProfilesCompanion::nicknameUpdatedAt),
      column("anonymous_in_leaderboard", "anonymousInLeaderboard", &Profile::anonymousInLeaderboard,
             &ProfilesCompanion::anonymousInLeaderboard, "0"),
      column("created_at", "createdAt", &Profile::createdAt, &ProfilesCompanion::createdAt),
      column("updated_at", "updatedAt", &Profile::updatedAt, &ProfilesCompanion::updatedAt),
      column("deleted_at", "deletedAt", &Profile::deletedAt, &ProfilesCompanion::deletedAt),
      column("synced_at", "syncedAt", &Profile::syncedAt, &ProfilesCompanion::syncedAt));

  // The nickname length is checked before every write; the column itself has no limit.
  static void checkValues(const ProfilesCompanion& change, std::vector<IntegrityError::Failure>& failures);
};

std::ostream& operator<<(std::ostream& out, const Profile& row);
std::ostream& operator<<(std::ostream& out, const ProfilesCompanion& change);

}  // namespace kelvara

