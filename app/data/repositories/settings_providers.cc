#include "app/data/repositories/settings_providers.h"

#include <exception>
#include <optional>
#include <utility>

#include "app/data/repositories/repository_providers.h"

namespace kelvara {

Task<AppSettings> SettingsNotifier::build(Ref ref) {
  std::shared_ptr<SettingsRepository> repository = ref.watch(settingsRepoProvider);
  co_return co_await repository->load();
}

Task<void> SettingsNotifier::patch(Change change) {
  // The notifier must outlive the save even if the container goes meanwhile.
  std::shared_ptr<SettingsNotifier> self = shared_from_this();
  // Waiting for a load under way: changing the defaults instead would save them over the
  // stored record. Another patch may publish meanwhile; this one builds on the latest record.
  while (!state().hasValue()) {
    if (state().hasError()) std::rethrow_exception(state().error());
    co_await future();
  }
  AppSettings next = change(*state().value());
  std::shared_ptr<SettingsRepository> repository = ref().read(settingsRepoProvider);
  setState(AsyncValue<AppSettings>::data(next));
  co_await repository->save(std::move(next));
}

const AsyncNotifierProvider<SettingsNotifier> settingsProvider{"settings"};

const Provider<std::string> deadlineNotifyModeProvider{
    "deadlineNotifyMode", [](Ref& ref) -> std::string {
      const std::optional<AppSettings>& settings = ref.watch(settingsProvider).current();
      return settings ? settings->deadlineNotifyMode : std::string("system");
    }};

}  // namespace kelvara
