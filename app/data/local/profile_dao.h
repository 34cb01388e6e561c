#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/base/task.h"
#include "app/data/local/app_database.h"
#include "app/data/local/profile_row.h"
#include "app/data/local/watched_query.h"

namespace kelvara {

// Every query and write on `profiles`, keyed by user id. Stateless; announces nothing.
class ProfileDao {
 public:
  explicit ProfileDao(AppDatabase& db) : _db(db) {}

  Task<std::optional<Profile>> findByUserId(std::string userId) const;
  // The same row (or none), again after every write to profiles.
  WatchedQuery<std::optional<Profile>> watchByUserId(std::string userId) const;
  // Inserts, or updates the present columns of the existing profile.
  Task<void> upsert(ProfilesCompanion change) const;
  // Inserts the profile unless one exists for its user, in one step on the worker (nothing
  // can slip in between the look and the write); yields the stored row either way.
  Task<Profile> insertIfAbsent(ProfilesCompanion row) const;
  Task<int64_t> partialUpdate(std::string userId, ProfilesCompanion change) const;

 private:
  AppDatabase& _db;
};

}  // namespace kelvara
