/*
 * Checks ProfileRepository against a fixture store and a clock the tests move by hand, so every
 * stamp can be compared with now(). The profile helper reads a row or throws, and addUploaded
 * inserts one stamped an hour back with syncedAt set. Each test can then see which of createdAt,
 * updatedAt and syncedAt an operation rewrites. The tests cover ensure, nickname validation, the
 * field updates, markSynced, applyFromRemote, watch, and how store errors reach the caller.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/data/repositories/profile_repository.h"
#include "tests/support/store_fixture.h"

namespace kelvara {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using testing::StoreTest;
using Kind = NicknameUpdateErrorKind;

// Concatenates the given number of copies of piece; a count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class ProfileRepositoryTest : public StoreTest {
 public:
  // Throws on a missing row so that tests can compare whole Profile values; a missing profile then
  // fails the test through the exception instead of yielding an empty optional.
  Profile profile(const std::string& userId) {
    auto found = await(repo.find(userId));
    if (!found) throw std::runtime_error("no profile " + userId);
    return *found;
  }
  // A profile as the last upload left it.
  Profile addUploaded(const std::string& userId, const std::string& nickname) {
    // Stamping an hour back means any later write, stamped with now(), shows up as a changed
    // updatedAt; a syncedAt equal to it marks the row as already uploaded.
    const Instant earlier = now() - hours(1);
    ProfilesCompanion row = ProfilesCompanion::insert(userId, nickname, earlier, earlier);
    row.syncedAt = earlier;
    await(db().insert(row));
    return profile(userId);
  }

  // Shares the fixture's database and clock, so time.advance changes the stamps the repository
  // writes.
  ProfileRepository repo{db(), time};
};

TEST_F(ProfileRepositoryTest, EnsureMakesTheProfileOnceAndLeavesAnExistingOneAlone) {
  EXPECT_EQ(await(repo.find("u1")), std::nullopt);
  const Profile made = await(repo.ensure("u1", "Potato 42"));
  EXPECT_EQ(made.userId, "u1");
  EXPECT_EQ(made.nickname, "Potato 42");
  EXPECT_EQ(made.createdAt, now());
  EXPECT_EQ(made.updatedAt, now());
  EXPECT_EQ(made.country, std::nullopt);
  EXPECT_EQ(made.nicknameUpdatedAt, std::nullopt);
  EXPECT_FALSE(made.anonymousInLeaderboard);
  EXPECT_EQ(made.syncedAt, std::nullopt);
  EXPECT_EQ(profile("u1"), made);

  // After three minutes a second write would carry a new updatedAt, so equality with made shows
  // that the second ensure wrote nothing and ignored its nickname.
  time.advance(minutes(3));
  EXPECT_EQ(await(repo.ensure("u1", "Someone else")), made);
  EXPECT_EQ(profile("u1"), made);
}

// A pull that stores the real profile while ensure is under way must win: ensure looks and
// writes in one step, so it never overwrites a row that appeared meanwhile.
TEST_F(ProfileRepositoryTest, EnsureNeverOverwritesAProfileStoredWhileItRuns) {
  std::optional<Profile> ensured;
  auto ensureBody = [&]() -> Task<void> { ensured = co_await repo.ensure("u1", "Default 1"); };
  // detach starts ensure without waiting for it. The remote profile is applied meanwhile, and the
  // loop below pumps the GLib main context until the detached coroutine has set ensured.
  detach(ensureBody(), "ensure");
  ProfilesCompanion remote = ProfilesCompanion::insert("u1", "Alice", now(), now());
  remote.syncedAt = now();
  await(repo.applyFromRemote(remote));
  while (!ensured) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(profile("u1").nickname, "Alice");
  EXPECT_EQ(profile("u1").syncedAt, now());
}

// The cases run in order against the one row u1, so each expected nickname is what the earlier
// cases left: once "trimmed" stores Ann, each refusal keeps Ann, and the refused 11-emoji text
// keeps the 10 stored before it. In the last case u2 has no row, yet 25 characters give tooLong
// rather than notSignedIn.
TEST_F(ProfileRepositoryTest, UpdateNicknameFollowsTheRulesInOrder) {
  addUploaded("u1", "Old name");
  struct Case {
    const char* name;
    std::string userId;
    std::string text;
    std::optional<Kind> error;
    std::string stored;  // the nickname afterwards
  } cases[] = {
      {"trimmed", "u1", "  Ann \t", std::nullopt, "Ann"},
      {"empty", "u1", "", Kind::empty, "Ann"},
      {"spaces only", "u1", "   \u3000 ", Kind::empty, "Ann"},
      {"21 units", "u1", repeated("a", 21), Kind::tooLong, "Ann"},
      {"20 units", "u1", repeated("a", 20), std::nullopt, repeated("a", 20)},
      {"20 ideographs", "u1", repeated("土", 20), std::nullopt, repeated("土", 20)},
      {"10 emoji are 20 units", "u1", repeated("🍅", 10), std::nullopt, repeated("🍅", 10)},
      {"11 emoji are 22 units", "u1", repeated("🍅", 11), Kind::tooLong, repeated("🍅", 10)},
      {"no profile row", "u2", "Bob", Kind::notSignedIn, repeated("🍅", 10)},
      {"the length is checked before the row", "u2", repeated("b", 25), Kind::tooLong, repeated("🍅", 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NicknameUpdateResult result = await(repo.updateNickname(c.userId, c.text));
    // A refused update returns no profile and leaves the stored nickname unchanged; an accepted
    // one returns exactly the stored row.
    if (c.error) {
      ASSERT_TRUE(result.error.has_value());
      EXPECT_EQ(result.error->kind, *c.error);
      EXPECT_EQ(result.profile, std::nullopt);
    } else {
      EXPECT_EQ(result.error, std::nullopt);
      ASSERT_TRUE(result.profile.has_value());
      EXPECT_EQ(result.profile->nickname, c.stored);
      EXPECT_EQ(*result.profile, profile("u1"));
    }
    EXPECT_EQ(profile("u1").nickname, c.stored);
  }
  // A refused update does not create a row for a user that had none.
  EXPECT_EQ(await(repo.find("u2")), std::nullopt);
}

TEST_F(ProfileRepositoryTest, ANewNicknameIsStampedAndTheSameOneWritesNothing) {
  const Profile before = addUploaded("u1", "Ann");
  time.advance(minutes(5));

  // " Ann " trims to the stored name, so nothing is written, and the returned profile equals the
  // earlier row, stamps included.
  const NicknameUpdateResult same = await(repo.updateNickname("u1", " Ann "));
  ASSERT_TRUE(same.profile.has_value());
  EXPECT_EQ(*same.profile, before);
  EXPECT_EQ(profile("u1"), before);

  // A real change stamps nicknameUpdatedAt and updatedAt with now and clears syncedAt, so the row
  // waits for upload; createdAt stays.
  const NicknameUpdateResult changed = await(repo.updateNickname("u1", "Annie"));
  ASSERT_TRUE(changed.profile.has_value());
  EXPECT_EQ(changed.profile->nickname, "Annie");
  EXPECT_EQ(changed.profile->nicknameUpdatedAt, now());
  EXPECT_EQ(changed.profile->updatedAt, now());
  EXPECT_EQ(changed.profile->syncedAt, std::nullopt);
  EXPECT_EQ(changed.profile->createdAt, before.createdAt);
}

TEST_F(ProfileRepositoryTest, CountryAndAnonymityAreStampedAndAMissingRowIsLeftMissing) {
  const Profile before = addUploaded("u1", "Ann");
  time.advance(minutes(1));
  await(repo.updateCountry("u1", "CN"));
  EXPECT_EQ(profile("u1").country, "CN");
  EXPECT_EQ(profile("u1").updatedAt, now());
  EXPECT_EQ(profile("u1").syncedAt, std::nullopt);

  // Marking the row synced again means the cleared syncedAt below can only come from the anonymity
  // update.
  await(repo.markSynced("u1", now()));
  time.advance(minutes(1));
  await(repo.updateAnonymousInLeaderboard("u1", true));
  EXPECT_TRUE(profile("u1").anonymousInLeaderboard);
  EXPECT_EQ(profile("u1").updatedAt, now());
  EXPECT_EQ(profile("u1").syncedAt, std::nullopt);

  await(repo.updateCountry("u1", std::nullopt));
  EXPECT_EQ(profile("u1").country, std::nullopt);
  EXPECT_EQ(profile("u1").nickname, before.nickname);

  // For a user with no row, all three writes complete without throwing and create nothing.
  await(repo.updateCountry("nobody", "DE"));
  await(repo.updateAnonymousInLeaderboard("nobody", true));
  await(repo.markSynced("nobody", now()));
  EXPECT_EQ(await(repo.find("nobody")), std::nullopt);
}

TEST_F(ProfileRepositoryTest, MarkSyncedChangesOnlyTheUploadTime) {
  Profile before = addUploaded("u1", "Ann");
  time.advance(minutes(9));
  await(repo.updateCountry("u1", "DE"));
  // Re-read after updateCountry so that the expected row carries that update's stamps and differs
  // only in syncedAt.
  before = profile("u1");
  time.advance(minutes(1));
  await(repo.markSynced("u1", now()));
  Profile expected = before;
  expected.syncedAt = now();
  EXPECT_EQ(profile("u1"), expected);
}

TEST_F(ProfileRepositoryTest, ApplyFromRemoteStoresTheProfileAsItComes) {
  const Profile local = addUploaded("u1", "Ann");
  // Older than the local row: whether it may replace it is the caller's decision.
  ProfilesCompanion remote = ProfilesCompanion::insert("u1", "Ann from the web", local.createdAt, now() - hours(5));
  remote.country = std::string("CN");
  await(repo.applyFromRemote(remote));
  EXPECT_EQ(profile("u1").nickname, "Ann from the web");
  // The stored updatedAt becomes the remote value, five hours back, not a fresh stamp.
  EXPECT_EQ(profile("u1").updatedAt, now() - hours(5));
  EXPECT_EQ(profile("u1").country, "CN");
  EXPECT_EQ(profile("u1").syncedAt, local.syncedAt);  // absent from the change set: kept

  await(repo.applyFromRemote(ProfilesCompanion::insert("u2", "Bob", now(), now())));
  EXPECT_EQ(profile("u2").nickname, "Bob");
}

TEST_F(ProfileRepositoryTest, WatchGivesTheRowNowAndAfterEveryChange) {
  std::vector<std::optional<std::string>> nicknames;
  Subscription watching = repo.watch("u1").listen([&](const std::optional<Profile>& p) {
    nicknames.push_back(p ? std::optional<std::string>(p->nickname) : std::nullopt);
  });
  // Each settle lets the last change's emission arrive before the next step. The list therefore
  // holds nullopt for the missing row first, then one nickname per write.
  settle();
  await(repo.ensure("u1", "Ann"));
  settle();
  await(repo.updateNickname("u1", "Annie"));
  settle();
  EXPECT_EQ(nicknames, (std::vector<std::optional<std::string>>{std::nullopt, "Ann", "Annie"}));
}

TEST_F(ProfileRepositoryTest, StoreFailuresReachTheCaller) {
  // ensure does not refuse a 21-character default the way updateNickname does; the store rejects
  // it, and the IntegrityError reaches the caller.
  EXPECT_THROW(await(repo.ensure("u1", repeated("x", 21))), IntegrityError);
  // After close, both reads and writes throw DatabaseClosedError instead of returning nullopt or a
  // NicknameUpdateResult error.
  db().close();
  EXPECT_THROW(await(repo.find("u1")), DatabaseClosedError);
  EXPECT_THROW(await(repo.updateNickname("u1", "Ann")), DatabaseClosedError);
}

}  // namespace
}  // namespace kelvara
