#pragma once

#include <string>

#include "app/base/task.h"
#include "app/core/desktop/launch_at_login_writer.h"

namespace kelvara {

// Keeps the autostart entry in line with the "autostart" setting. Start-up calls init() once
// and then sync() with the stored setting; the settings switch calls sync() on every change.
class AutostartService {
 public:
  static AutostartService& instance();

  // Gives the writer the program's name and the resolved path of the running executable
  // (or the one given). Writes nothing.
  void init();
  void init(std::string executablePath);
  // Writes (`enabled`) or deletes the entry. A failure is logged as "Autostart sync skipped: "
  // and never raised, so the entry may lag the setting until the next sync.
  Task<void> sync(bool enabled);

  const std::string& executablePath() const { return _executablePath; }

 private:
  AutostartService() = default;
  LaunchAtLoginWriter _writer;
  std::string _executablePath;
};

extern AutostartService& autostartService;

}  // namespace kelvara
