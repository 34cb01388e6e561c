#include "app/core/desktop/autostart_service.h"

namespace kelvara {

AutostartService& AutostartService::instance() {
  static AutostartService& service = *new AutostartService();  // left alive on purpose
  return service;
}

void AutostartService::init(std::string executablePath) { _executablePath = std::move(executablePath); }

Task<void> AutostartService::sync(bool) { return readyTask(); }

}  // namespace kelvara
