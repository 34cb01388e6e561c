/*
 * Exercises ProfileDao and SettingsDao over the StoreTest database: upserts, partial updates,
 * lookups and a watch stream for profiles, and get and set for key-value settings. A profile table
 * in an older column order is also written directly with sqlite3 to show that rows are read by
 * column name. Each DAO is built on the fixture's db(), and await and settle drive its
 * asynchronous results to completion.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "app/data/local/profile_dao.h"
#include "app/data/local/settings_dao.h"
#include "tests/support/store_fixture.h"

namespace kelvara {
namespace {

using testing::StoreTest;

const Instant kCreated = fromUnixSeconds(1'700'000'000);

class ProfileDaoTest : public StoreTest {
 public:
  ProfileDao profiles{db()};
};

TEST_F(ProfileDaoTest, UpsertPartialUpdateAndFind) {
  EXPECT_FALSE(await(profiles.findByUserId("u1")));
  await(profiles.upsert(ProfilesCompanion::insert("u1", "Tomato", kCreated, kCreated, {.country = "CN"})));
  // This second upsert gives no country, yet CN is still expected afterwards, so an upsert leaves
  // alone the columns its companion does not carry.
  await(profiles.upsert(ProfilesCompanion::insert("u1", "Tomatillo", kCreated, kCreated + std::chrono::seconds(1))));
  Profile p = await(profiles.findByUserId("u1")).value();
  EXPECT_EQ(p.nickname, "Tomatillo");
  EXPECT_EQ(p.country, "CN");
  EXPECT_FALSE(p.anonymousInLeaderboard);

  // partialUpdate returns how many rows it changed: 1 for the existing u1 here, and 0 below for
  // the unknown u2.
  EXPECT_EQ(await(profiles.partialUpdate("u1", {.anonymousInLeaderboard = true, .syncedAt = kCreated})), 1);
  p = await(profiles.findByUserId("u1")).value();
  EXPECT_TRUE(p.anonymousInLeaderboard);
  EXPECT_EQ(p.syncedAt, kCreated);
  EXPECT_EQ(await(profiles.partialUpdate("u2", {.country = "DE"})), 0);

  // A 21-character nickname breaks the 20-character limit, so the update throws IntegrityError and
  // the stored nickname stays Tomatillo.
  EXPECT_THROW(await(profiles.partialUpdate("u1", {.nickname = std::string(21, 'n')})), IntegrityError);
  EXPECT_EQ(await(profiles.findByUserId("u1")).value().nickname, "Tomatillo");
}

TEST_F(ProfileDaoTest, WatchByUserIdYieldsNoneThenTheRowAfterEachWrite) {
  std::vector<std::optional<Profile>> seen;
  auto subscription = profiles.watchByUserId("u1").listen([&](const auto& profile) { seen.push_back(profile); });
  // settle lets the watch deliver its first value, which is empty because u1 does not exist yet;
  // each later write then adds exactly one more emission.
  settle();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0]);

  await(profiles.upsert(ProfilesCompanion::insert("u1", "Tomato", kCreated, kCreated)));
  settle();
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_TRUE(seen[1]);
  EXPECT_EQ(seen[1]->nickname, "Tomato");

  await(profiles.partialUpdate("u1", {.country = "FR"}));
  settle();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2]->country, "FR");
}

TEST_F(ProfileDaoTest, ColumnsAreReadByNameWhateverTheirOrderInTheFile) {
  // Files upgraded from older versions have anonymous_in_leaderboard last.
  testing::TempDir dir;
  const std::string path = dir.file("upgraded.sqlite");
  {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
    const char* sql =
        "CREATE TABLE profiles (user_id TEXT NOT NULL, nickname TEXT NOT NULL, country TEXT NULL, "
        "nickname_updated_at INTEGER NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, "
        "deleted_at INTEGER NULL, synced_at INTEGER NULL, anonymous_in_leaderboard INTEGER NOT NULL DEFAULT 0 "
        "CHECK (anonymous_in_leaderboard IN (0, 1)), PRIMARY KEY (user_id));"
        "INSERT INTO profiles VALUES ('u1', 'Tomato', 'CN', NULL, 100, 200, NULL, 300, 1);"
        "PRAGMA user_version = 16;";
    ASSERT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
  }
  // The file already says version 16, so no upgrade touches it and the reader sees
  // anonymous_in_leaderboard as the last column, yet still maps it to the right field.
  AppDatabase upgraded(path);
  ProfileDao reader(upgraded);
  const Profile p = await(reader.findByUserId("u1")).value();
  EXPECT_EQ(p, (Profile{.userId = "u1",
                        .nickname = "Tomato",
                        .country = "CN",
                        .anonymousInLeaderboard = true,
                        .createdAt = fromUnixSeconds(100),
                        .updatedAt = fromUnixSeconds(200),
                        .syncedAt = fromUnixSeconds(300)}));
  upgraded.close();
}

class SettingsDaoTest : public StoreTest {
 public:
  SettingsDao settings{db()};
};

TEST_F(SettingsDaoTest, GetAndSet) {
  EXPECT_EQ(await(settings.get("locale")), std::nullopt);
  await(settings.set("locale", "en"));
  await(settings.set("locale", "zh"));
  // An empty string is stored as a real value, unlike the nullopt that get returns for a key never
  // set.
  await(settings.set("breakNotifyMode", ""));
  EXPECT_EQ(await(settings.get("locale")), "zh");
  EXPECT_EQ(await(settings.get("breakNotifyMode")), "");
  // Setting locale twice replaces its value instead of adding a row, so only locale and
  // breakNotifyMode remain.
  EXPECT_EQ(countRows("settings"), 2);
}

TEST_F(SettingsDaoTest, ASecondDatabaseOnTheSameFileSeesTheSameSettings) {
  await(settings.set("timer_phase", "work"));
  // openAnother gives a second AppDatabase on the same file; a write through either one is read
  // back through the other, in both directions.
  auto second = openAnother();
  SettingsDao other(*second);
  EXPECT_EQ(await(other.get("timer_phase")), "work");
  await(other.set("timer_phase", "rest"));
  EXPECT_EQ(await(settings.get("timer_phase")), "rest");
  second->close();
}

}  // namespace
}  // namespace kelvara
