/*
 * Supplies the reminder scheduler and the task repository to the provider container. The
 * repository provider watches five providers, so a change to any of them builds a new repository.
 * Each build bundles the repository with shared pointers to its inputs, and the returned pointer
 * aliases that bundle.
 */
#include "app/core/providers/task_providers.h"

#include "app/core/notifications/notification_service.h"
#include "app/core/providers/auth_providers.h"
#include "app/core/providers/database_provider.h"
#include "app/core/providers/time_providers.h"

namespace kelvara {
namespace {

// The repository keeps references to these, so it holds on to them; it is destroyed first.
struct OwnedTaskRepository {
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<Scheduler> scheduler;
  std::shared_ptr<ReminderScheduler> reminders;
  // Declared after the five pointers, so it is built after them (its constructor dereferences each
  // one) and destroyed before them.
  TaskRepository repository;

  OwnedTaskRepository(std::shared_ptr<AppDatabase> d, std::shared_ptr<AuthService> a, std::shared_ptr<Clock> c,
                      std::shared_ptr<Scheduler> s, std::shared_ptr<ReminderScheduler> r)
      : db(std::move(d)),
        auth(std::move(a)),
        clock(std::move(c)),
        scheduler(std::move(s)),
        reminders(std::move(r)),
        repository(*db, *auth, *clock, *scheduler, *reminders) {}
};

}  // namespace

const Provider<std::shared_ptr<ReminderScheduler>> reminderSchedulerProvider{
    "reminderScheduler", [](Ref&) -> std::shared_ptr<ReminderScheduler> {
      // The process-wide notification service outlives every container: hold it without owning.
      return std::shared_ptr<ReminderScheduler>(std::shared_ptr<ReminderScheduler>(), &NotificationService::instance());
    }};

const Provider<std::shared_ptr<TaskRepository>> taskRepoProvider{
    "taskRepo", [](Ref& ref) -> std::shared_ptr<TaskRepository> {
      auto owned = std::make_shared<OwnedTaskRepository>(ref.watch(dbProvider), ref.watch(authServiceProvider),
                                                         ref.watch(clockProvider), ref.watch(schedulerProvider),
                                                         ref.watch(reminderSchedulerProvider));
      // Aliasing shared_ptr: it points at the repository but shares ownership of the whole bundle,
      // so every holder also keeps the repository's dependencies alive.
      return std::shared_ptr<TaskRepository>(owned, &owned->repository);
    }};

}  // namespace kelvara
