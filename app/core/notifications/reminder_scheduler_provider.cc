// The todo repository's reminder timers are the notification service's; the provider is
// declared with the repository providers, which cannot see this layer.
#include "app/core/notifications/notification_service.h"
#include "app/data/repositories/task_providers.h"

namespace kelvara {

const Provider<std::shared_ptr<ReminderScheduler>> reminderSchedulerProvider{
    "reminderScheduler", [](Ref&) -> std::shared_ptr<ReminderScheduler> {
      // The process-wide notification service outlives every container: hold it without owning.
      return std::shared_ptr<ReminderScheduler>(std::shared_ptr<ReminderScheduler>(), &NotificationService::instance());
    }};

}  // namespace kelvara
