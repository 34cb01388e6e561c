#include "app/core/tray/linux_sni_tray.h"

#include <stdexcept>

namespace kelvara {

LinuxSniTray& LinuxSniTray::instance() {
  struct Instance final : LinuxSniTray {};
  static LinuxSniTray& tray = *new Instance();  // left alive on purpose: used until exit
  return tray;
}

Task<void> LinuxSniTray::init() { throw std::runtime_error("the tray is not built yet"); }

Task<void> LinuxSniTray::setMenu(std::vector<SniMenuEntry> entries) {
  _entries = std::move(entries);
  return readyTask();
}

Task<void> LinuxSniTray::setToolTip(std::string) { return readyTask(); }

Task<void> LinuxSniTray::setIconAsset(std::string) { return readyTask(); }

const Provider<std::shared_ptr<LinuxSniTray>> linuxSniTrayProvider{
    "linuxSniTray", [](Ref&) { return std::shared_ptr<LinuxSniTray>(&LinuxSniTray::instance(), [](LinuxSniTray*) {}); }};

}  // namespace kelvara
