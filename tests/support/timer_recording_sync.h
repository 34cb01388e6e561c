#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/sync/sync_service.h"
#include "tests/support/fake_time.h"

namespace kelvara::testing {

// A synchronisation service that records when each run started (on the fake clock) and
// ends at once with `message`, or raises when `fail` is set.
class RecordingSyncService final : public SyncService {
 public:
  explicit RecordingSyncService(const FakeTime& time) : _time(time) {}

  Task<SyncStatus> syncNow() override {
    runs.push_back(_time.now());
    return answer();
  }
  Task<SyncStatus> status() override { return readyTask(SyncStatus{true, 0, 0, 0, std::nullopt}); }
  Task<void> pullProfile() override { return readyTask(); }
  Task<ProfilePushOutcome> pushProfile() override { return readyTask(ProfilePushOutcome::skipped); }

  void startRealtime(std::string userId) override { realtime.push_back("start " + userId); }
  void stopRealtime() override { realtime.push_back("stop"); }

  std::vector<Instant> runs;
  std::vector<std::string> realtime;
  std::optional<std::string> message;
  bool fail = false;

 private:
  Task<SyncStatus> answer() {
    if (fail) throw std::runtime_error("backend unreachable");
    co_return SyncStatus{true, 0, 0, 0, message};
  }

  const FakeTime& _time;
};

}  // namespace kelvara::testing
