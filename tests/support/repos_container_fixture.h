#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/providers/provider_container.h"
#include "app/base/run_loop.h"
#include "app/base/time_providers.h"
#include "app/data/local/database_provider.h"
#include "app/data/sync/auth_providers.h"
#include "tests/support/fake_time.h"
#include "tests/support/provider_fake_auth.h"
#include "tests/support/store_fixture.h"

namespace kelvara::testing {

// The overrides that put a container on a temporary database file, the fake clock and
// scheduler, and an account the test signs in and out.
class ContainerTest : public ::testing::Test {
 public:
  ContainerTest() : time(localInstant(2025, 3, 5, 10, 0, 0)) {}
  ~ContainerTest() override {
    if (_container) _container->dispose();
    drainMainLoop();
  }

  std::string dbPath() const { return dir.file("kelvara_db.sqlite"); }

  std::vector<Override> overrides(std::string databasePath) {
    // Non-owning: the fixture outlives the container.
    std::shared_ptr<Clock> clock(std::shared_ptr<void>(), &time);
    std::shared_ptr<Scheduler> scheduler(std::shared_ptr<void>(), &time);
    return {dbProviderAt(std::move(databasePath)), clockProvider.overrideWithValue(clock),
            schedulerProvider.overrideWithValue(scheduler), authServiceProvider.overrideWithValue(auth)};
  }

  // The container of the test, made on first use over dbPath().
  ProviderContainer& container() {
    if (!_container) _container = std::make_unique<ProviderContainer>(overrides(dbPath()));
    return *_container;
  }
  // A container over another file (one that cannot be opened, say).
  ProviderContainer& containerOver(std::string databasePath) {
    _container = std::make_unique<ProviderContainer>(overrides(std::move(databasePath)));
    return *_container;
  }

  template <typename T>
  T await(Task<T> task) {
    return runUntilComplete(std::move(task));
  }

  TempDir dir;
  FakeTime time;
  std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();

 private:
  std::unique_ptr<ProviderContainer> _container;
};

}  // namespace kelvara::testing
