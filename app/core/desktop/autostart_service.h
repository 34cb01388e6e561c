#pragma once

#include <string>

#include "app/base/task.h"

namespace kelvara {

// The autostart entry of the desktop session. This form writes nothing yet.
class AutostartService {
 public:
  static AutostartService& instance();

  // Remembers the program to start at login (the running executable's path).
  void init(std::string executablePath);
  // Writes (enabled) or removes the entry; failures are logged, never raised.
  Task<void> sync(bool enabled);

  const std::string& executablePath() const { return _executablePath; }

 private:
  AutostartService() = default;
  std::string _executablePath;
};

}  // namespace kelvara
