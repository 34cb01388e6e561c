#pragma once

#include <string>
#include <vector>

#include "app/base/time.h"

namespace kelvara {

// Arms and disarms the in-process reminder of one todo. The notification service
// implements it; the todo repository calls it after its writes. Both calls act at once.
class ReminderScheduler {
 public:
  virtual ~ReminderScheduler() = default;
  virtual void scheduleReminder(const std::string& taskId, const std::string& title,
                                const std::vector<std::string>& tags, bool isSubtask, Instant when) = 0;
  virtual void cancelReminder(const std::string& taskId) = 0;
};

}  // namespace kelvara
