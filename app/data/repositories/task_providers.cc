/*
 * Builds the container's single TaskRepository over the database, account, clock, scheduler and
 * reminder providers it watches. The five dependencies and the repository live in one heap bundle.
 * The pointer handed out aliases the repository inside that bundle, so whoever holds the
 * repository also keeps its dependencies alive.
 */
#include "app/data/repositories/task_providers.h"

#include "app/base/time_providers.h"
#include "app/data/local/database_provider.h"
#include "app/data/sync/auth_providers.h"

namespace kelvara {
namespace {

// The repository keeps references to these, so it holds on to them; it is destroyed first.
struct OwnedTaskRepository {
  std::shared_ptr<AppDatabase> db;
  std::shared_ptr<AuthService> auth;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<Scheduler> scheduler;
  std::shared_ptr<ReminderScheduler> reminders;
  TaskRepository repository;

  // The repository binds to the members rather than to the moved-from parameters. Members are
  // initialised in declaration order, so all five are set before repository is built.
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

const Provider<std::shared_ptr<TaskRepository>> taskRepoProvider{
    "taskRepo", [](Ref& ref) -> std::shared_ptr<TaskRepository> {
      auto owned = std::make_shared<OwnedTaskRepository>(ref.watch(dbProvider), ref.watch(authServiceProvider),
                                                         ref.watch(clockProvider), ref.watch(schedulerProvider),
                                                         ref.watch(reminderSchedulerProvider));
      owned->repository.adoptOwner(owned);  // its coroutines hold it through their waits
      // The aliasing constructor shares the bundle's reference count while pointing at its
      // repository member, so the last holder frees the whole bundle.
      return std::shared_ptr<TaskRepository>(owned, &owned->repository);
    }};

}  // namespace kelvara
