#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/base/providers/provider.h"

namespace kelvara {

// One entry of the tray's menu.
struct SniMenuEntry {
  std::string label;
  bool enabled = true;
  std::function<Task<void>()> onTap;
};

// The tray item on the session bus. This form is not connected to any bus yet: it keeps the
// menu it is given, and init() raises.
class LinuxSniTray {
 public:
  virtual ~LinuxSniTray() = default;
  LinuxSniTray(const LinuxSniTray&) = delete;
  LinuxSniTray& operator=(const LinuxSniTray&) = delete;

  static LinuxSniTray& instance();

  // Run when the desktop's tray host activates the item (primary and secondary click).
  std::function<void()> onActivate;
  std::function<void()> onSecondaryActivate;

  virtual Task<void> init();
  // Kept even before init().
  virtual Task<void> setMenu(std::vector<SniMenuEntry> entries);
  virtual Task<void> setToolTip(std::string text);
  virtual Task<void> setIconAsset(std::string assetPath);

  const std::vector<SniMenuEntry>& entries() const { return _entries; }

 protected:
  LinuxSniTray() = default;

 private:
  std::vector<SniMenuEntry> _entries;
};

// The container's tray: the process-wide one (tests put a recording one in its place).
extern const Provider<std::shared_ptr<LinuxSniTray>> linuxSniTrayProvider;

}  // namespace kelvara
