#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/base/providers/async_notifier_provider.h"
#include "app/base/providers/provider.h"
#include "app/base/task.h"
#include "app/data/models/app_settings.h"

namespace kelvara {

// The user's settings record: loaded from the store by the first build, then replaced by
// every patch.
class SettingsNotifier : public AsyncNotifier<AppSettings>,
                         public std::enable_shared_from_this<SettingsNotifier> {
 public:
  using Change = std::function<AppSettings(const AppSettings&)>;

  Task<AppSettings> build(Ref ref) override;

  // Applies `change` to the current record, publishes the result at once, then saves the
  // whole record and completes when it is written. While the first load is still running the
  // patch waits for it, so the stored settings, not the defaults, are what it changes and
  // saves. Raises the load's error when there is no record (nothing is saved), and a failed
  // save (the published record stays).
  Task<void> patch(Change change);
};

extern const AsyncNotifierProvider<SettingsNotifier> settingsProvider;

// The deadline reminder mode of the settings: "system" while they load; raises the load's
// error when they failed without an earlier record.
extern const Provider<std::string> deadlineNotifyModeProvider;

}  // namespace kelvara
