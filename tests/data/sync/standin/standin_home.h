#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/base/glib_scheduler.h"
#include "app/base/run_loop.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/realtime_client.h"
#include "tests/data/sync/sync_run_fixture.h"
#include "tests/support/backend_fixture.h"

namespace kelvara::testing {

// One installation: its own store, repositories, backend client and synchronisation, signed in
// to the account with a session of its own. Its edits are stamped by `time` and its runs by
// `serviceTime`; the backend client keeps the real clock and main loop, so its feed keeps time.
class Home : public SyncServiceTest {
 public:
  explicit Home(const BackendUser& session) : scheduler(systemClock), userId(session.id) {
    time.setNow(SystemClock().now());
    serviceTime.setNow(time.now());
    SupabaseConfig config = backendConfig(BackendFixture::shared().url(), BackendFixture::shared().anonKey());
    config.clock = &systemClock;
    config.scheduler = &scheduler;
    config.realtimeHeartbeat = std::chrono::seconds(2);
    startSync(std::move(config), serviceTime);
    runUntilComplete(supabase->client()->signInWithFragment(session.callbackFragment));
  }
  ~Home() override {
    if (service) service->stopRealtime();
    stopSync();
  }
  void TestBody() override {}

  SyncStatus sync() { return runUntilComplete(service->syncNow()); }
  bool startFeed() {
    service->startRealtime(userId);
    return BackendFixture::runUntil([&] { return supabase->client()->realtime()->joinedChannelCount() == 1; });
  }
  std::optional<TaskRow> todo(const std::string& id) { return await(taskDao.getById(id)); }
  std::string create(const std::string& title) { return await(tasks->create(title)).id; }
  void retitle(const std::string& id, const std::string& title) {
    TasksCompanion change;
    change.title = title;
    await(tasks->update(id, change));
  }

  SystemClock systemClock;
  GLibScheduler scheduler;
  FakeTime serviceTime{SystemClock().now()};
  std::string userId;
};

}  // namespace kelvara::testing
