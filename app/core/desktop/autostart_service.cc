/*
 * Holds the process-wide autostart service, which points a desktop-entry writer at the running
 * executable and turns the setting into writing or deleting that entry.
 */
#include "app/core/desktop/autostart_service.h"

#include <glib.h>

#include "app/base/log.h"

namespace kelvara {
namespace {

constexpr char kAppName[] = "Kelvara";

std::string runningExecutable() {
  g_autofree gchar* path = g_file_read_link("/proc/self/exe", nullptr);
  // Follows /proc/self/exe to the real binary; when that fails the path is empty and the Exec line
  // becomes an empty quoted argument.
  return path ? path : "";
}

}  // namespace

AutostartService& AutostartService::instance() {
  static AutostartService service;
  return service;
}

AutostartService& autostartService = AutostartService::instance();

void AutostartService::init() { init(runningExecutable()); }

void AutostartService::init(std::string executablePath) {
  _executablePath = std::move(executablePath);
  _writer.setup(kAppName, _executablePath, {});
}

Task<void> AutostartService::sync(bool enabled) {
  try {
    if (enabled) {
      _writer.enable();
    } else {
      _writer.disable();
    }
  } catch (...) {
    debugLog("Autostart sync skipped: " + describeCurrentException());
  }
  co_return;
}

}  // namespace kelvara
