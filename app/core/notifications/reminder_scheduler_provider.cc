// The todo repository's reminder timers are announced by the notification service; the
// provider is declared with the repository providers, which cannot see this layer.
#include "app/base/time_providers.h"
#include "app/core/notifications/notification_service.h"
#include "app/data/repositories/task_providers.h"

namespace kelvara {

const Provider<std::shared_ptr<ReminderScheduler>> reminderSchedulerProvider{
    "reminderScheduler", [](Ref& ref) -> std::shared_ptr<ReminderScheduler> {
      // Timers on the container's clock and scheduler, the ones the repository stamps with;
      // the process-wide service that announces them outlives every container.
      return NotificationService::instance().remindersOn(ref.watch(clockProvider), ref.watch(schedulerProvider));
    }};

}  // namespace kelvara
