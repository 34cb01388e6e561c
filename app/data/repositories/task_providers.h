#pragma once

#include <memory>

#include "app/base/providers/provider.h"
#include "app/data/repositories/reminder_scheduler.h"
#include "app/data/repositories/task_repository.h"

namespace kelvara {

// Where the todo repository arms and disarms reminders: timers on the container's clock and
// scheduler, announced by the process-wide notification service. Tests override it with a
// recording one. Defined beside
// the notification service (app/core/notifications/), which this layer does not see.
extern const Provider<std::shared_ptr<ReminderScheduler>> reminderSchedulerProvider;

// The container's one todo repository, over the watched database, account facade, clock,
// scheduler and reminder timers; what it was built on lives as long as it does.
extern const Provider<std::shared_ptr<TaskRepository>> taskRepoProvider;

}  // namespace kelvara
