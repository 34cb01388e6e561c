#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/providers/provider.h"
#include "app/base/task.h"
#include "app/core/tray/tray_picture_target.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

namespace kelvara {

// One entry of the tray menu, as callers hand it to setMenu().
struct SniMenuEntry {
  std::string label;
  bool enabled = true;
  std::function<Task<void>()> onTap;
};

// The tray icon and its menu as a status-notifier item: a client of the session bus on a
// connection of its own that exports the item at "/StatusNotifierItem" and its menu at
// "/MenuBar", and registers the item with the desktop's watcher by the connection's unique
// name (again whenever a new watcher appears, e.g. a panel that starts after us). Hosts read
// the picture as raw pixels and call back on clicks. Everything runs on the UI thread; no
// call blocks the loop. Tests may derive a recording tray from it.
class LinuxSniTray : public TrayPictureTarget {
 public:
  // `busAddress`: the bus to connect to; none means the session bus.
  explicit LinuxSniTray(std::optional<std::string> busAddress = std::nullopt);
  ~LinuxSniTray() override;
  LinuxSniTray(const LinuxSniTray&) = delete;
  LinuxSniTray& operator=(const LinuxSniTray&) = delete;

  // The process-wide tray, on the session bus.
  static LinuxSniTray& instance();

  // Run when a host calls Activate or SecondaryActivate, after the reply has gone out; work
  // that takes a while is started from them, not awaited.
  std::function<void()> onActivate;
  std::function<void()> onSecondaryActivate;

  // Connects and exports both objects (a failure raises), then registers with the watcher
  // (a failure is logged). Further calls do nothing.
  virtual Task<void> init();
  // Replaces the menu; its entries get fresh ids. Works before init() too.
  virtual Task<void> setMenu(std::vector<SniMenuEntry> entries);
  // The item's title and tooltip, announced as changed properties and then by the item's
  // NewTitle and NewToolTip signals. Nothing happens before init() or for the current text;
  // a failure to announce it raises.
  virtual Task<void> setToolTip(std::string text);
  // Shows the PNG at `assetPath` ("assets/…" inside the program's data folder). Nothing
  // happens before init(); a picture that cannot be loaded is logged and the old one stays.
  Task<void> setIconAsset(std::string assetPath) override;

  // True while the desktop's current watcher has accepted the item and reports a registered
  // tray host (IsStatusNotifierHostRegistered, read after the registration and again at each
  // of its StatusNotifierHostRegistered / StatusNotifierHostUnregistered signals); false
  // before that, after a refusal, while the watcher has no host and once it has left the bus.
  virtual bool isHosted() const;

  // The unique bus name the item is known by; empty before init().
  std::string uniqueName() const;
  // The menu as last set.
  std::vector<SniMenuEntry> entries() const;

 private:
  struct MenuEntry {
    int32_t id = 0;
    std::string label;
    bool enabled = true;
    std::function<Task<void>()> onTap;
  };
  class ItemObject;
  class MenuObject;
  friend class ItemObject;
  friend class MenuObject;

  void _watchWatcher();
  void _followHosts();
  void _onWatcherSignal(const std::string& sender, const std::string& member);
  Task<void> _readHostRegistered(std::string watcher);
  Task<void> _registerWithWatcher();
  void _onWatcherOwner(std::string owner);
  void _storePixmap(std::vector<uint8_t> argb, int32_t width, int32_t height);

  std::optional<std::string> _busAddress;
  GCancellable* _cancellable;
  GDBusConnection* _client = nullptr;
  std::unique_ptr<ItemObject> _item;
  std::unique_ptr<MenuObject> _menu;
  bool _initialising = false;

  std::string _title;
  bool _hasPixmap = false;
  std::vector<uint8_t> _pixmapArgb;
  int32_t _pixmapWidth = 0;
  int32_t _pixmapHeight = 0;
  std::vector<MenuEntry> _entries;
  int32_t _nextId = 1;

  unsigned _watcherWatch = 0;
  bool _watcherOwnerKnown = false;
  std::string _watcherOwner;
  // The watcher (by its unique name) that accepted the item; empty while none has.
  std::string _acceptedBy;
  // Whether the current watcher last said a tray host is registered with it.
  bool _hostRegistered = false;
  unsigned _hostSignals = 0;
  std::optional<std::function<void()>> _onWatcherOwnerKnown;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The process-wide tray, as start-up and the shell reach it.
extern LinuxSniTray& linuxSniTray;

// The container's tray: the process-wide one (tests put a recording one in its place).
extern const Provider<std::shared_ptr<LinuxSniTray>> linuxSniTrayProvider;

}  // namespace kelvara
