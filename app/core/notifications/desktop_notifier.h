#pragma once

#include <string>

#include "app/base/task.h"

namespace kelvara {

// Posts one desktop notification. The timer engine announces period ends through it.
class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Raises when the notification server refuses or cannot be reached.
  virtual Task<void> notify(std::string summary, std::string body) = 0;
};

}  // namespace kelvara
