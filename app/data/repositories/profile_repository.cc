/*
 * Reads and writes the local profile row through ProfileDao. Every local change starts from
 * dao::changeStamp, except markSynced, which sets only synced_at. updateNickname checks the text
 * and then the row before writing, and reads the row back so the result shows what was stored.
 */
#include "app/data/repositories/profile_repository.h"

#include <utility>

#include "app/base/utf8_text.h"
#include "app/data/local/dao_support.h"
#include "app/data/local/database_error.h"

namespace kelvara {
namespace {

// What "^\s*$" matches; after trimming only the empty text would, which is refused before.
bool onlyWhitespace(std::string_view text) {
  // Decoding whole code points lets multibyte whitespace count too, not just ASCII spaces.
  for (size_t offset = 0; offset < text.size();) {
    const CodePoint c = decodeCodePoint(text, offset);
    if (!isWhitespace(c.value)) return false;
    offset += c.length;
  }
  return true;
}

}  // namespace

ProfileRepository::ProfileRepository(AppDatabase& db, const Clock& clock) : _dao(db), _clock(clock) {}

Task<std::optional<Profile>> ProfileRepository::find(std::string userId) const {
  const auto alive = keepAlive();
  co_return co_await _dao.findByUserId(std::move(userId));
}

Task<Profile> ProfileRepository::ensure(std::string userId, std::string nickname) {
  const auto alive = keepAlive();
  // An existing row is left unchanged, also one that a pull stores while this runs.
  const Instant now = _clock.now();
  auto row = ProfilesCompanion::insert(std::move(userId), std::move(nickname), now, now);
  // An existing row is returned as the DAO finds it, so the given nickname is used only for a new
  // row.
  co_return co_await _dao.insertIfAbsent(std::move(row));
}

Task<void> ProfileRepository::updateCountry(std::string userId, std::optional<std::string> countryCode) {
  const auto alive = keepAlive();
  ProfilesCompanion change = dao::changeStamp<ProfilesCompanion>(_clock.now());
  change.country = std::move(countryCode);
  co_await _dao.partialUpdate(std::move(userId), std::move(change));
}

Task<void> ProfileRepository::updateAnonymousInLeaderboard(std::string userId, bool anonymous) {
  const auto alive = keepAlive();
  ProfilesCompanion change = dao::changeStamp<ProfilesCompanion>(_clock.now());
  change.anonymousInLeaderboard = anonymous;
  co_await _dao.partialUpdate(std::move(userId), std::move(change));
}

Task<NicknameUpdateResult> ProfileRepository::updateNickname(std::string userId, std::string text) {
  const auto alive = keepAlive();
  // Trimming comes before the length check, so leading and trailing whitespace never counts toward
  // the limit.
  std::string nickname = trimWhitespace(text);
  if (nickname.empty()) co_return NicknameUpdateResult::failure(NicknameUpdateErrorKind::empty);
  // Length is counted in UTF-16 code units, so a character outside the Basic Multilingual Plane
  // counts as two.
  if (utf16Length(nickname) > kNicknameMaxLength) co_return NicknameUpdateResult::failure(NicknameUpdateErrorKind::tooLong);
  if (onlyWhitespace(nickname)) co_return NicknameUpdateResult::failure(NicknameUpdateErrorKind::blank);
  // A missing row is reported as notSignedIn, even when the user id is not empty.
  std::optional<Profile> current = co_await _dao.findByUserId(userId);
  if (!current) co_return NicknameUpdateResult::failure(NicknameUpdateErrorKind::notSignedIn);
  // An unchanged nickname writes nothing, so nicknameUpdatedAt and the change stamp keep their old
  // values.
  if (current->nickname == nickname) co_return NicknameUpdateResult::success(std::move(*current));
  const Instant now = _clock.now();
  ProfilesCompanion change = dao::changeStamp<ProfilesCompanion>(now);
  change.nickname = std::move(nickname);
  change.nicknameUpdatedAt = now;
  co_await _dao.partialUpdate(userId, std::move(change));
  // Reading the row back returns the columns as stored, including the new stamp.
  std::optional<Profile> stored = co_await _dao.findByUserId(userId);
  if (!stored) throw DatabaseError("The profile could not be read back after its nickname changed.");
  co_return NicknameUpdateResult::success(std::move(*stored));
}

WatchedQuery<std::optional<Profile>> ProfileRepository::watch(std::string userId) const {
  return _dao.watchByUserId(std::move(userId));
}

Task<void> ProfileRepository::applyFromRemote(ProfilesCompanion change) {
  const auto alive = keepAlive();
  co_await _dao.upsert(std::move(change));
}

Task<void> ProfileRepository::markSynced(std::string userId, Instant syncedAt) {
  const auto alive = keepAlive();
  // A plain companion without a change stamp, so the row is not marked for another upload.
  ProfilesCompanion change;
  change.syncedAt = syncedAt;
  co_await _dao.partialUpdate(std::move(userId), std::move(change));
}

}  // namespace kelvara
