/*
 * Turns repository writes into synchronisation runs. The provider's build subscribes three write
 * streams to one shared Debounce, and each kick stores a new 300 ms one-shot in pending that
 * detaches a run when it fires. The dispose callback owns the Debounce, while the listeners hold
 * it only weakly, so disposal stops further kicks.
 */
#include "app/data/sync/auto_sync_trigger.h"

#include <chrono>
#include <memory>
#include <vector>

#include "app/base/event_stream.h"
#include "app/base/log.h"
#include "app/base/scheduler.h"
#include "app/base/time_providers.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/task_providers.h"
#include "app/data/sync/noop_sync_service.h"
#include "app/data/sync/sync_providers.h"

namespace kelvara {
namespace {

constexpr auto kSyncDebounce = std::chrono::milliseconds(300);

Task<void> runSync(std::shared_ptr<SyncService> sync) {
  const SyncStatus status = co_await sync->syncNow();
  if (status.message) debugLog("[autoSync] " + *status.message);
}

// The pending one-shot and the subscriptions of one build.
struct Debounce {
  std::shared_ptr<Scheduler> scheduler;
  std::shared_ptr<SyncService> sync;
  std::vector<Subscription> subscriptions;
  TimerHandle pending;

  void kick() {
    // The timer captures the service rather than the Debounce, so a firing timer needs no live
    // Debounce.
    pending = scheduler->after(kSyncDebounce, [sync = sync] {
      detach(runSync(sync), "autoSync", [](std::exception_ptr) {});  // a failed run is dropped
    });
  }
};

}  // namespace

const Provider<std::monostate> autoSyncTriggerProvider{
    "autoSyncTrigger", [](Ref& ref) {
      std::shared_ptr<SyncService> sync = ref.watch(syncServiceProvider);
      // This check comes before any repository is watched, so the no-op service builds none of
      // them.
      if (std::dynamic_pointer_cast<NoopSyncService>(sync)) return std::monostate{};

      auto debounce = std::make_shared<Debounce>();
      debounce->scheduler = ref.watch(schedulerProvider);
      debounce->sync = sync;
      // The capture is weak because the subscriptions stored inside Debounce own these lambdas,
      // and a strong capture would form a cycle.
      std::weak_ptr<Debounce> weak = debounce;
      auto kick = [weak] {
        if (auto d = weak.lock()) d->kick();
      };
      debounce->subscriptions.push_back(ref.watch(taskRepoProvider)->writes().listen(kick));
      debounce->subscriptions.push_back(ref.watch(pomodoroRepoProvider)->writes().listen(kick));
      debounce->subscriptions.push_back(ref.watch(sessionAttributionRepoProvider)->writes().listen(kick));
      ref.onDispose([debounce] {
        debounce->pending.cancel();
        debounce->subscriptions.clear();
      });
      return std::monostate{};
    }};

}  // namespace kelvara
