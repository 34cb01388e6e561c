/*
 * Tests that taskRepoProvider gives each container one TaskRepository, wired to that container's
 * database, account, clock, write scheduler and reminder timers. The fixture can build an extra
 * container with the reminder scheduler overridden by a recorder, and disposes of it in its
 * destructor. A second test leaves the default scheduler in place and checks that reminders fire
 * on the container's clock through the process-wide NotificationService, and stop once the
 * container is disposed.
 */
#include "app/core/notifications/notification_service.h"
#include "app/data/repositories/task_providers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "app/base/run_loop.h"
#include "tests/support/repos_container_fixture.h"
#include "tests/support/todo_repository_fixture.h"

namespace kelvara {
namespace {

class TaskProvidersTest : public testing::ContainerTest {
 public:
  ~TaskProvidersTest() override {
    // The extra container exists only if a test asked for it.
    if (_withReminders) _withReminders->dispose();
  }

  // The test's container with the recording reminder timers in place.
  ProviderContainer& withReminders() {
    std::vector<Override> all = overrides(dbPath());
    // Appended after the fixture's own overrides, so only the reminder scheduler differs.
    all.push_back(reminderSchedulerProvider.overrideWithValue(reminders));
    _withReminders = std::make_unique<ProviderContainer>(std::move(all));
    return *_withReminders;
  }

  std::shared_ptr<testing::RecordingReminderScheduler> reminders =
      std::make_shared<testing::RecordingReminderScheduler>();

 private:
  std::unique_ptr<ProviderContainer> _withReminders;
};

TEST_F(TaskProvidersTest, OneContainerYieldsOneTodoRepositoryOverItsDependencies) {
  ProviderContainer& c = withReminders();
  const std::shared_ptr<TaskRepository> repo = c.read(taskRepoProvider);
  // A second read returns the same pointer: the repository is built once per container.
  EXPECT_EQ(c.read(taskRepoProvider), repo);

  int writes = 0;
  Subscription counting = repo->writes().listen([&] { ++writes; });
  auth->signIn("u1");
  const TaskRow created =
      await(repo->create("Plan #work", {.reminderAt = DateTime::localFromInstant(time.now() + std::chrono::hours(1))}));
  EXPECT_EQ(created.userId, "u1") << "the container's account";
  EXPECT_EQ(created.createdAt, time.now()) << "the container's clock";
  EXPECT_EQ(reminders->log(), std::vector<std::string>{"+" + created.id}) << "the container's reminder timers";
  EXPECT_EQ(writes, 0) << "announced through the container's scheduler, after the call";
  // The write event is posted to the main loop, so it arrives only when the loop is drained.
  drainMainLoop();
  EXPECT_EQ(writes, 1);

  const std::shared_ptr<AppDatabase> db = c.read(dbProvider);
  // Disposing the container closes the database it made.
  c.dispose();
  EXPECT_TRUE(db->isClosed());
}

// By default a todo's reminder runs on the container's clock, the one the repository stamps
// with, and the process-wide notification service announces it.
TEST_F(TaskProvidersTest, ByDefaultRemindersRunOnTheContainersClockAndTheServiceAnnouncesThem) {
  std::vector<std::string> announced;
  NotificationService& service = NotificationService::instance();
  service.setOnReminderFired([&](std::string id) {
    announced.push_back(std::move(id));
    // Returns an already finished task, so the service has nothing to wait for.
    return readyTask();
  });
  {
    // No reminder override, so the provider's default scheduler is in use.
    ProviderContainer c(overrides(dbPath()));
    const auto repo = c.read(taskRepoProvider);
    const TaskRow todo =
        await(repo->create("Call back", {.reminderAt = DateTime::localFromInstant(time.now() + std::chrono::hours(1))}));
    // At 59 of the 60 minutes the reminder is not yet due; one more minute makes it due.
    time.advance(std::chrono::minutes(59));
    drainMainLoop();
    EXPECT_TRUE(announced.empty());
    time.advance(std::chrono::minutes(1));
    drainMainLoop();
    EXPECT_EQ(announced, std::vector<std::string>{todo.id});

    await(repo->create("Later", {.reminderAt = DateTime::localFromInstant(time.now() + std::chrono::hours(1))}));
    c.dispose();  // its reminders go with it
  }
  // Two hours later the "Later" reminder would be due, but it died with the container, so the
  // count stays 1.
  time.advance(std::chrono::hours(2));
  drainMainLoop();
  EXPECT_EQ(announced.size(), 1u);
  // Clears the callback so the singleton keeps no reference to this test's vector.
  service.setOnReminderFired(nullptr);
}

}  // namespace
}  // namespace kelvara
