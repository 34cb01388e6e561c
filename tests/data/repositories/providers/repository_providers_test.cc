/*
 * Tests how repository providers behave in a container. Each container has one database and one
 * instance of each repository, which take their owner and clock from the container. Writes are
 * announced through the main loop, and disposal runs in an order that lets dispose callbacks still
 * reach the database. Operations that are still in flight when the container goes end by
 * completing or raising.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "app/base/providers/notifier_provider.h"
#include "app/base/run_loop.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/task_providers.h"
#include "app/data/sync/pomodoro_remote_writes_provider.h"
#include "tests/support/repos_container_fixture.h"
#include "tests/support/repos_fixture.h"
#include "tests/support/todo_repository_fixture.h"

namespace kelvara {
namespace {

using testing::ContainerTest;

TEST_F(ContainerTest, OneContainerYieldsOneDatabaseAndOneOfEachRepository) {
  // Repeated reads must return the same shared instances.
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
  // Writes from different repositories all land in the one file, which a separately built
  // repository can read back.
  const std::string id = await(pomodoros->startSession(25, std::nullopt, "work"));
  await(attributions->setAttribute(id, {"t1"}));
  await(profiles->ensure("u1", "Ann"));
  SettingsRepository direct(*db);
  EXPECT_EQ(await(direct.getString("k")), "v");

  // Disposing the container closes the database, after everything built on it.
  c.dispose();
  // Once the database is closed, repository calls raise DatabaseClosedError.
  EXPECT_TRUE(db->isClosed());
  EXPECT_THROW(await(pomodoros->getById(id)), DatabaseClosedError);
}

TEST_F(ContainerTest, RepositoriesTakeTheOwnerAndTheClockFromTheContainer) {
  ProviderContainer& c = container();
  auto pomodoros = c.read(pomodoroRepoProvider);
  auto attributions = c.read(sessionAttributionRepoProvider);
  // A session started before sign-in has no user id; one started after gets "u1". startedAt is the
  // fake clock's current time.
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
  // The counter stays at zero until the main loop is drained, so announcements are posted rather
  // than delivered in the write itself.
  testing::WriteCounter counter(pomodoros->writes());
  await(pomodoros->startSession(25, std::nullopt, "work"));
  EXPECT_EQ(counter.count(), 0);
  drainMainLoop();
  EXPECT_EQ(counter.count(), 1);
}

TEST_F(ContainerTest, TheRemoteWritesTickStartsAtZeroAndOnlyGrows) {
  ProviderContainer& c = container();
  // The tick starts at 0, and the listener receives each new value but not the initial one.
  EXPECT_EQ(c.read(pomodoroRemoteWritesTickProvider), 0);
  std::vector<int64_t> seen;
  Subscription watching = c.listen(pomodoroRemoteWritesTickProvider, [&](const int64_t& tick) { seen.push_back(tick); });
  for (int i = 0; i < 2; ++i) c.notifier(pomodoroRemoteWritesTickProvider).update([](int64_t n) { return n + 1; });
  EXPECT_EQ(c.read(pomodoroRemoteWritesTickProvider), 2);
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
}

// Keeps a draft that it saves when the container goes; it reaches the settings store only
// when asked to, by read.
class DraftKeeper : public Notifier<int> {
 public:
  // The dispose callback saves only if keepDrafts has fetched the store, and records a failure in
  // the static flag.
  int build(Ref& ref) override {
    ref.onDispose([this] {
      if (_store) detach(_store->setString("draft", "kept"), "draft save", [this](std::exception_ptr) { failed = true; });
    });
    return 0;
  }
  // Reading through ref makes the store a dependency, and the store is built after this notifier.
  void keepDrafts() { _store = ref().read(settingsRepoProvider); }
  static inline bool failed = false;

 private:
  std::shared_ptr<SettingsRepository> _store;
};

TEST_F(ContainerTest, ASaveAtDisposalReachesTheDatabaseItReadWithoutWatching) {
  const NotifierProvider<DraftKeeper> drafts{"drafts"};
  // The flag is static, so it is reset before the container exists.
  DraftKeeper::failed = false;
  ProviderContainer& c = container();
  c.read(drafts);  // built before the store, so it comes later in the reverse build order
  c.notifier(drafts).keepDrafts();
  c.dispose();
  drainMainLoop();
  EXPECT_FALSE(DraftKeeper::failed) << "the database was closed before the save";
  // Reopening the file shows that the save was written before the database closed.
  AppDatabase reopened(dbPath());
  SettingsRepository direct(reopened);
  EXPECT_EQ(await(direct.getString("draft")), "kept");
  reopened.close();
}

// Runs `operation` and notes how it ended: 1 done, 2 raised (a closed store, say).
template <typename T>
Task<void> noteEnd(Task<T> operation, std::shared_ptr<int> ended) {
  // ended is a shared_ptr, so the result outlives the container's scope and the detached task.
  try {
    co_await std::move(operation);
    *ended = 1;
  } catch (...) {
    *ended = 2;
  }
}

// The common form in screens: detach(ref.read(repoProvider)->operation(...)), nobody holding
// the repository; the container goes while the operation waits on the worker.
TEST_F(ContainerTest, AnOperationWhoseContainerIsDisposedMeanwhileEndsSoundly) {
  struct Case {
    const char* name;
    std::function<Task<void>(ProviderContainer&, std::shared_ptr<int>)> start;
  };
  const std::vector<Case> cases{
      {"todo complete",
       [](ProviderContainer& c, std::shared_ptr<int> ended) {
         return noteEnd(c.read(taskRepoProvider)->complete("t1"), ended);
       }},
      {"todo create",
       [](ProviderContainer& c, std::shared_ptr<int> ended) {
         return noteEnd(c.read(taskRepoProvider)->create("Plan #work"), ended);
       }},
      {"session start",
       [](ProviderContainer& c, std::shared_ptr<int> ended) {
         return noteEnd(c.read(pomodoroRepoProvider)->startSession(25, std::nullopt, "work"), ended);
       }},
      {"attribution",
       [](ProviderContainer& c, std::shared_ptr<int> ended) {
         return noteEnd(c.read(sessionAttributionRepoProvider)->setAttribute("s1", {"t1"}), ended);
       }},
      {"settings save",
       [](ProviderContainer& c, std::shared_ptr<int> ended) {
         return noteEnd(c.read(settingsRepoProvider)->save(AppSettings{}), ended);
       }},
      {"profile",
       [](ProviderContainer& c, std::shared_ptr<int> ended) {
         return noteEnd(c.read(profileRepoProvider)->ensure("u1", "Ann"), ended);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ended = std::make_shared<int>(0);
    {
      // Each case gets its own container on the same file, with a recording reminder scheduler.
      // The warm-up create opens the file, so the operation's first step waits on the worker.
      std::vector<Override> all = overrides(dbPath());
      all.push_back(reminderSchedulerProvider.overrideWithValue(std::make_shared<testing::RecordingReminderScheduler>()));
      ProviderContainer scoped(std::move(all));
      await(scoped.read(taskRepoProvider)->create("warm up"));  // the file is open
      detach(c.start(scoped, ended), c.name);
      scoped.dispose();  // while the operation's first statement waits on the worker
    }
    // Up to 50 drains give the operation time to finish; a zero afterwards means it hung.
    for (int round = 0; round < 50 && *ended == 0; ++round) drainMainLoop();
    EXPECT_NE(*ended, 0) << "the operation never ended";
  }
}

TEST(TimeProvidersTest, WithoutOverridesTheContainerUsesTheSystemClockAndTheMainLoop) {
  ProviderContainer c;
  // Without overrides, the clock is a SystemClock, and posted work runs only when the main loop is
  // drained.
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
