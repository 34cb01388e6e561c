#include "app/data/repositories/repository_providers.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/base/time_providers.h"
#include "app/data/local/database_provider.h"
#include "app/data/sync/auth_providers.h"

namespace kelvara {
namespace {

// A repository holding references to what it was built on, sharing their lifetime: a
// holder of the repository (a detached task, say) keeps them alive too. The repository goes
// first, then what it refers to.
template <typename T, typename... Args>
std::shared_ptr<T> sharingLifetime(std::vector<std::shared_ptr<const void>> dependencies, Args&&... args) {
  struct Holder {
    std::vector<std::shared_ptr<const void>> dependencies;
    std::optional<T> value;
  };
  auto holder = std::make_shared<Holder>();
  holder->dependencies = std::move(dependencies);
  holder->value.emplace(std::forward<Args>(args)...);
  // Its coroutines hold the holder through their waits (SharedLifetime).
  holder->value->adoptOwner(holder);
  return std::shared_ptr<T>(holder, &*holder->value);
}

// A repository that records owners and announces its writes.
template <typename T>
std::shared_ptr<T> ownerScopedRepository(Ref& ref) {
  std::shared_ptr<AppDatabase> db = ref.watch(dbProvider);
  std::shared_ptr<AuthService> auth = ref.watch(authServiceProvider);
  std::shared_ptr<Clock> clock = ref.watch(clockProvider);
  std::shared_ptr<Scheduler> scheduler = ref.watch(schedulerProvider);
  return sharingLifetime<T>({db, auth, clock, scheduler}, *db, *auth, *clock, *scheduler);
}

}  // namespace

const Provider<std::shared_ptr<SettingsRepository>> settingsRepoProvider{
    "settingsRepo", [](Ref& ref) {
      std::shared_ptr<AppDatabase> db = ref.watch(dbProvider);
      return sharingLifetime<SettingsRepository>({db}, *db);
    }};

const Provider<std::shared_ptr<PomodoroRepository>> pomodoroRepoProvider{
    "pomodoroRepo", [](Ref& ref) { return ownerScopedRepository<PomodoroRepository>(ref); }};

const Provider<std::shared_ptr<SessionAttributionRepository>> sessionAttributionRepoProvider{
    "sessionAttributionRepo", [](Ref& ref) { return ownerScopedRepository<SessionAttributionRepository>(ref); }};

const Provider<std::shared_ptr<ProfileRepository>> profileRepoProvider{
    "profileRepo", [](Ref& ref) {
      std::shared_ptr<AppDatabase> db = ref.watch(dbProvider);
      std::shared_ptr<Clock> clock = ref.watch(clockProvider);
      return sharingLifetime<ProfileRepository>({db, clock}, *db, *clock);
    }};

}  // namespace kelvara
