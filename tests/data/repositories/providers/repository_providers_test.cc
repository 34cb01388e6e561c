#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/base/run_loop.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/sync/pomodoro_remote_writes_provider.h"
#include "tests/support/repos_container_fixture.h"
#include "tests/support/repos_fixture.h"

namespace kelvara {
namespace {

using testing::ContainerTest;

TEST_F(ContainerTest, OneContainerYieldsOneDatabaseAndOneOfEachRepository) {
  ProviderContainer& c = container();
  const std::shared_ptr<AppDatabase> db = c.read(dbProvider);
  EXPECT_EQ(db->path(), dbPath());
  const auto settings = c.read(settingsRepoProvider);
  const auto pomodoros = c.read(pomodoroRepoProvider);
  const auto attributions = c.read(sessionAttributionRepoProvider);
  const auto profiles = c.read(profileRepoProvider);
  EXPECT_EQ(c.read(settingsRepoProvider), settings);
  EXPECT_EQ(c.read(pomodoroRepoProvider), pomodoros);
  EXPECT_EQ(c.read(sessionAttributionRepoProvider), attributions);
  EXPECT_EQ(c.read(profileRepoProvider), profiles);
  EXPECT_EQ(c.read(dbProvider), db);

  // They all work on that one database.
  await(settings->setString("k", "v"));
  const std::string id = await(pomodoros->startSession(25, std::nullopt, "work"));
  await(attributions->setAttribute(id, {"t1"}));
  await(profiles->ensure("u1", "Ann"));
  SettingsRepository direct(*db);
  EXPECT_EQ(await(direct.getString("k")), "v");

  // Disposing the container closes the database, after everything built on it.
  c.dispose();
  EXPECT_TRUE(db->isClosed());
  EXPECT_THROW(await(pomodoros->getById(id)), DatabaseClosedError);
}

TEST_F(ContainerTest, RepositoriesTakeTheOwnerAndTheClockFromTheContainer) {
  ProviderContainer& c = container();
  auto pomodoros = c.read(pomodoroRepoProvider);
  auto attributions = c.read(sessionAttributionRepoProvider);
  const std::string before = await(pomodoros->startSession(25, std::nullopt, "work"));
  auth->signIn("u1");
  const std::string after = await(pomodoros->startSession(25, std::nullopt, "work"));
  await(attributions->setAttribute(after, {"t1"}));

  EXPECT_EQ(await(pomodoros->getById(before))->userId, std::nullopt);
  EXPECT_EQ(await(pomodoros->getById(after))->userId, "u1");
  EXPECT_EQ(await(pomodoros->getById(after))->startedAt, time.now());
  EXPECT_EQ(await(attributions->getBySessionAndTask(after, "t1"))->userId, "u1");
}

TEST_F(ContainerTest, WritesAreAnnouncedThroughTheContainersScheduler) {
  ProviderContainer& c = container();
  auto pomodoros = c.read(pomodoroRepoProvider);
  testing::WriteCounter counter(pomodoros->writes());
  await(pomodoros->startSession(25, std::nullopt, "work"));
  EXPECT_EQ(counter.count(), 0);
  drainMainLoop();
  EXPECT_EQ(counter.count(), 1);
}

TEST_F(ContainerTest, TheRemoteWritesTickStartsAtZeroAndOnlyGrows) {
  ProviderContainer& c = container();
  EXPECT_EQ(c.read(pomodoroRemoteWritesTickProvider), 0);
  std::vector<int64_t> seen;
  Subscription watching = c.listen(pomodoroRemoteWritesTickProvider, [&](const int64_t& tick) { seen.push_back(tick); });
  for (int i = 0; i < 2; ++i) c.notifier(pomodoroRemoteWritesTickProvider).update([](int64_t n) { return n + 1; });
  EXPECT_EQ(c.read(pomodoroRemoteWritesTickProvider), 2);
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
}

TEST(TimeProvidersTest, WithoutOverridesTheContainerUsesTheSystemClockAndTheMainLoop) {
  ProviderContainer c;
  EXPECT_NE(dynamic_cast<SystemClock*>(c.read(clockProvider).get()), nullptr);
  bool ran = false;
  c.read(schedulerProvider)->post([&] { ran = true; }, PostPriority::normal);
  EXPECT_FALSE(ran);
  drainMainLoop();
  EXPECT_TRUE(ran);
  c.dispose();
}

}  // namespace
}  // namespace kelvara
