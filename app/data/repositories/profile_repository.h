#pragma once

#include <optional>
#include <string>

#include "app/base/shared_lifetime.h"
#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/local/app_database.h"
#include "app/data/local/profile_dao.h"
#include "app/data/local/profile_row.h"
#include "app/data/local/watched_query.h"

namespace kelvara {

// Why a nickname was refused.
enum class NicknameUpdateErrorKind { empty, tooLong, blank, notSignedIn };

struct NicknameUpdateError {
  NicknameUpdateErrorKind kind;
  bool operator==(const NicknameUpdateError&) const = default;
};

// The outcome of a nickname change: the stored profile, or the error; exactly one is set.
struct NicknameUpdateResult {
  std::optional<Profile> profile;
  std::optional<NicknameUpdateError> error;

  static NicknameUpdateResult success(Profile profile) { return {std::move(profile), std::nullopt}; }
  static NicknameUpdateResult failure(NicknameUpdateErrorKind kind) { return {std::nullopt, NicknameUpdateError{kind}}; }
  bool operator==(const NicknameUpdateResult&) const = default;
};

// The local copy of the signed-in user's public profile. Local changes mark the row for
// upload; nothing is announced (the profile is watched as a query).
class ProfileRepository : public SharedLifetime {
 public:
  ProfileRepository(AppDatabase& db, const Clock& clock);

  Task<std::optional<Profile>> find(std::string userId) const;
  // The user's profile, first made with `nickname` when there is none; an existing one is
  // left as it is. Raises when the new row cannot be read back.
  Task<Profile> ensure(std::string userId, std::string nickname);
  // No row: nothing changes, nothing is reported (as for the next one).
  Task<void> updateCountry(std::string userId, std::optional<std::string> countryCode);
  Task<void> updateAnonymousInLeaderboard(std::string userId, bool anonymous);
  // Trims the text, then refuses it when empty, longer than 20 UTF-16 code units or blank,
  // or when the user has no profile row; the same nickname again writes nothing. Refusals are
  // results, not errors; raises when the changed row cannot be read back.
  Task<NicknameUpdateResult> updateNickname(std::string userId, std::string text);
  // The row (or none) now and after every write to the profiles through this database.
  WatchedQuery<std::optional<Profile>> watch(std::string userId) const;
  // Stores a profile from the backend as it comes; the caller decides whether it may.
  Task<void> applyFromRemote(ProfilesCompanion change);
  // Records the upload: synced_at alone changes.
  Task<void> markSynced(std::string userId, Instant syncedAt);

 private:
  ProfileDao _dao;
  const Clock& _clock;
};

}  // namespace kelvara
