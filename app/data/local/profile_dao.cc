/*
 * Runs each profile query and write as a closure handed to `_db.run`, with the arguments moved
 * into the closure so it owns them while the coroutine waits. Writes call checkIntegrity on the
 * calling side before any work is handed over, so a bad nickname is caught before the worker sees
 * it. Reads bind the user id as the single parameter of selectRow.
 */
#include "app/data/local/profile_dao.h"

#include "app/data/local/table_statements.h"

namespace kelvara {

Task<std::optional<Profile>> ProfileDao::findByUserId(std::string userId) const {
  auto work = [userId = std::move(userId)](Connection& c) {
    return selectRow<ProfilesTable>(c, "WHERE user_id = ?", {userId});
  };
  co_return co_await _db.run(std::move(work));
}

WatchedQuery<std::optional<Profile>> ProfileDao::watchByUserId(std::string userId) const {
  auto load = [userId = std::move(userId)](Connection& c) {
    return selectRow<ProfilesTable>(c, "WHERE user_id = ?", {userId});
  };
  // The watch depends on the table name alone, so a write to any user's profile reloads this query
  // too.
  return WatchedQuery<std::optional<Profile>>(_db, {std::string(ProfilesTable::name)}, std::move(load));
}

Task<void> ProfileDao::upsert(ProfilesCompanion change) const {
  checkIntegrity<ProfilesTable>(change, WriteKind::insert);
  auto work = [change = std::move(change)](Connection& c) { upsertRow<ProfilesTable>(c, change); };
  co_await _db.run(std::move(work));
}

Task<Profile> ProfileDao::insertIfAbsent(ProfilesCompanion row) const {
  checkIntegrity<ProfilesTable>(row, WriteKind::insert);
  auto work = [row = std::move(row)](Connection& c) {
    // The userId slot must be present here; ProfilesCompanion::insert always fills it.
    const std::string userId = row.userId.value();
    if (auto existing = selectRow<ProfilesTable>(c, "WHERE user_id = ?", {userId})) return std::move(*existing);
    insertRow<ProfilesTable>(c, row);
    // The row is read back rather than built from `row`, so column defaults such as
    // anonymous_in_leaderboard's "0" appear in the result.
    auto stored = selectRow<ProfilesTable>(c, "WHERE user_id = ?", {userId});
    if (!stored) throw DatabaseError("The new profile could not be read back.");
    return std::move(*stored);
  };
  co_return co_await _db.run(std::move(work));
}

Task<int64_t> ProfileDao::partialUpdate(std::string userId, ProfilesCompanion change) const {
  // Checked as an update: a change without a nickname slot skips the length check entirely.
  checkIntegrity<ProfilesTable>(change, WriteKind::update);
  auto work = [userId = std::move(userId), change = std::move(change)](Connection& c) {
    return updateRows<ProfilesTable>(c, change, "WHERE user_id = ?", {userId});
  };
  co_return co_await _db.run(std::move(work));
}

}  // namespace kelvara
