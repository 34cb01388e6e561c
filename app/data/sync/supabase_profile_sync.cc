// The profile half of the backend synchronisation: user_profiles, one row per user.
#include <nlohmann/json.hpp>

#include "app/base/log.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/backend/rest_request.h"
#include "app/data/local/app_database.h"
#include "app/data/local/await_inline.h"
#include "app/data/local/table_mapping.h"
#include "app/data/repositories/profile_repository.h"
#include "app/data/sync/conditional_upload.h"
#include "app/data/sync/remote_row_rule.h"
#include "app/data/sync/supabase_sync_service.h"
#include "app/data/sync/sync_diagnostics.h"
#include "app/data/sync/sync_row_codec.h"

namespace kelvara {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// A text or null column of the remote profile; another type raises.
std::optional<std::string> optionalProfileText(const json& row, const char* key) {
  // A missing key and a JSON null both give no value, so an absent column and a cleared one read
  // the same.
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw SyncRowError(std::string("user_profiles row: ") + key + " is not a text");
  return it->get<std::string>();
}

// A missing or non-text stamp gives no value instead of raising, so the caller can treat it as
// absent.
std::optional<Instant> lenientProfileInstant(const json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return parseInstantLenient(it->get_ref<const std::string&>());
}

// The uploaded form of a profile, in the remote table's key order.
ordered_json profileToWire(const Profile& profile, const std::string& userId) {
  // The ordered form keeps the order of insertion, so two profiles with equal values always dump
  // and compare equal; the marking step in pushFoundProfile relies on that comparison.
  ordered_json out;
  out["user_id"] = userId;
  out["nickname"] = profile.nickname;
  // An absent country goes up as JSON null.
  out["country"] = profile.country ? ordered_json(*profile.country) : ordered_json(nullptr);
  out["anonymous_in_leaderboard"] = profile.anonymousInLeaderboard;
  out["nickname_updated_at"] = profile.nicknameUpdatedAt
                                   ? ordered_json(formatUtcInstant(*profile.nicknameUpdatedAt))
                                   : ordered_json(nullptr);
  out["updated_at"] = formatUtcInstant(profile.updatedAt);
  return out;
}

}  // namespace

Task<void> SupabaseSyncService::pullProfile() {
  auto self = shared_from_this();
  const auto user = _parts.client->currentUser();
  // With nobody signed in there is no row to read, and nothing changes.
  if (!user) co_return;
  const std::string userId = user->id;
  // At most one row is asked for, since the table holds one row per user.
  HttpRequest request = TableRead("user_profiles").eq("user_id", userId).limit(1).request();
  const json rows = co_await _parts.client->sendJson(std::move(request));
  if (!rows.is_array()) throw BackendProtocolError("the user_profiles pull is not a list");
  // No remote profile yet: the local one stays untouched.
  if (rows.empty()) co_return;
  co_await applyRemoteProfile(userId, rows.front());
}

Task<void> SupabaseSyncService::applyRemoteProfile(std::string userId, json row) {
  auto self = shared_from_this();
  if (!row.is_object()) throw SyncRowError("user_profiles row: not an object");
  const auto stamp = lenientProfileInstant(row, "updated_at");
  // A row without a readable stamp is ignored before its other columns are checked.
  if (!stamp) co_return;

  // Types first, so a bad row changes nothing.
  const std::string nickname = optionalProfileText(row, "nickname").value_or("");
  const auto country = optionalProfileText(row, "country");
  bool anonymous = false;
  // A missing or null flag counts as false; only a non-boolean value raises.
  if (auto it = row.find("anonymous_in_leaderboard"); it != row.end() && !it->is_null()) {
    if (!it->is_boolean()) {
      throw SyncRowError("user_profiles row: anonymous_in_leaderboard is not a boolean");
    }
    anonymous = it->get<bool>();
  }
  const auto nicknameUpdatedAt = lenientProfileInstant(row, "nickname_updated_at");

  const auto local = co_await _parts.profileRepo->find(userId);
  std::optional<StoredSyncState> state;
  // The second field is true while the local profile still waits for upload (no syncedAt).
  if (local) state = StoredSyncState{local->updatedAt, !local->syncedAt};
  const RemoteRowVerdict verdict = judgeRemoteRow(*stamp, state);
  if (verdict == RemoteRowVerdict::keep) co_return;
  ProfilesCompanion change;
  change.userId = userId;
  change.nickname = nickname;
  change.country = country;
  change.anonymousInLeaderboard = anonymous;
  change.nicknameUpdatedAt = nicknameUpdatedAt;
  // An existing local profile keeps its creation time; a new one takes the remote stamp.
  change.createdAt = local ? local->createdAt : *stamp;
  change.updatedAt = *stamp;
  // Stamped as synced now, so pushFoundProfile reports it as clean until it is edited again.
  change.syncedAt = std::optional<Instant>(_parts.clock->now());
  // The same profile again (a stamp with a fraction of a second the store does not keep): nothing to store.
  if (verdict == RemoteRowVerdict::takeIfDifferent && rowHoldsChange<ProfilesTable>(*local, change)) co_return;
  co_await _parts.profileRepo->applyFromRemote(std::move(change));
}

Task<ProfilePushOutcome> SupabaseSyncService::pushProfile() {
  auto self = shared_from_this();
  const auto user = _parts.client->currentUser();
  // Nobody signed in: nothing is read or sent.
  if (!user) co_return ProfilePushOutcome::skipped;
  const std::string userId = user->id;
  auto profile = co_await _parts.profileRepo->find(userId);
  co_return co_await pushFoundProfile(userId, std::move(profile));
}

Task<ProfilePushOutcome> SupabaseSyncService::pushFoundProfile(std::string userId, std::optional<Profile> profile) {
  auto self = shared_from_this();
  if (!profile) co_return ProfilePushOutcome::skipped;
  // A set syncedAt means no local change waits for upload.
  if (profile->syncedAt) co_return ProfilePushOutcome::clean;

  // Taken before the upload, so the mark records when sending began, not when it ended.
  const Instant now = _parts.clock->now();
  const ordered_json sent = profileToWire(*profile, userId);
  std::optional<BackendError> refusal;
  std::string failure;
  try {
    BackendRowKey key;
    key.table = "user_profiles";
    key.columns.emplace_back("user_id", userId);
    // The profile's updatedAt goes along, so the backend's row is replaced only by a newer local
    // one.
    ConditionalUpload outcome = co_await uploadIfNewer(_parts.client, std::move(key), sent.dump(), profile->updatedAt);
    if (outcome.result == ConditionalUpload::Result::hidden) {
      throw BackendProtocolError("the backend keeps this account's profile from it");
    }
    // The backend's profile is the newer one: taken by the pull's rule before the local one
    // is marked.
    if (outcome.result == ConditionalUpload::Result::backendNewer) {
      // After the backend's row is taken, the local row usually no longer dumps as `sent`, so the
      // marking step below leaves it as applyRemoteProfile stored it.
      co_await applyRemoteProfile(userId, std::move(outcome.row));
    }
    // Marked only when nothing changed while the upload was on the way.
    auto work = [this, &sent, &userId, now](Connection&) {
      const auto current = awaitInline(_profileDao.findByUserId(userId));
      // An edit made during the upload changes the wire form, so the row stays unsynced and the
      // next push sends it.
      if (!current || profileToWire(*current, userId) != sent) return;
      ProfilesCompanion mark;
      mark.syncedAt = std::optional<Instant>(now);
      awaitInline(_profileDao.partialUpdate(userId, mark));
    };
    co_await _parts.db->transaction(std::move(work));
    co_return ProfilePushOutcome::ok;
  } catch (const BackendError& error) {
    refusal = error;
  } catch (...) {
    failure = describeCurrentException();
  }

  if (!refusal) {
    debugLog(diagnosticWithTrace("pushProfile error: ", failure));
    co_return ProfilePushOutcome::error;
  }
  if (refusal->code() == "23505") {
    std::optional<std::string> pullFailure;
    try {
      // The pull brings the backend's stored profile into the local store. If it fails, that is
      // only logged, and the outcome is still takenConflict.
      co_await pullProfile();
    } catch (...) {
      pullFailure = describeCurrentException();
    }
    if (pullFailure) {
      debugLog(diagnosticWithTrace("pushProfile: post-conflict pull failed: ", *pullFailure));
    }
    debugLog("pushProfile: nickname taken (23505): " + profile->nickname);
    co_return ProfilePushOutcome::takenConflict;
  }
  // A refusal without a code or message logs empty text for that part.
  debugLog(diagnosticWithTrace("pushProfile failed: code=" + refusal->code().value_or("") +
                                   " message=" + refusal->message().value_or(""),
                               ""));
  co_return ProfilePushOutcome::error;
}

}  // namespace kelvara
