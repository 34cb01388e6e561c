#include "app/core/tray/linux_sni_tray.h"

#include <gio/gio.h>

#include "app/base/completion.h"
#include "app/base/log.h"
#include "app/core/dbus/bus_connection.h"
#include "app/core/tray/sni_tray_objects.h"
#include "app/core/tray/tray_pixmap.h"

namespace kelvara {
namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";
// Start-up waits for the registration; a watcher that hangs must not hold it up for long.
constexpr int kRegisterTimeLimitMs = 3000;

// One call to the watcher at `destination`; its reply, or a raise naming `method`.
Task<VariantPtr> callWatcher(GDBusConnection* connection, std::string destination, std::string interface,
                             std::string method, GVariant* parameters, GCancellable* cancellable) {
  struct Call {
    Completion<VariantPtr> replied;
    std::string method;
  };
  Completion<VariantPtr> replied;
  g_dbus_connection_call(
      connection, destination.c_str(), kWatcherPath, interface.c_str(), method.c_str(), parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, kRegisterTimeLimitMs, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
          call->replied.setValue(VariantPtr(reply));
        } else {
          call->replied.setError(std::make_exception_ptr(busError(call->method + " failed", error)));
        }
      },
      new Call{replied, method});
  co_return co_await replied;
}

Task<void> registerItem(GDBusConnection* connection, std::string uniqueName, GCancellable* cancellable) {
  co_await callWatcher(connection, kWatcherName, kWatcherInterface, "RegisterStatusNotifierItem",
                       g_variant_new("(s)", uniqueName.c_str()), cancellable);
}

// The watcher's IsStatusNotifierHostRegistered, asked of the watcher by its unique name, so
// that the answer comes in order with the signals it sends.
Task<bool> hostRegisteredAt(GDBusConnection* connection, std::string watcher, GCancellable* cancellable) {
  VariantPtr reply = co_await callWatcher(connection, watcher, "org.freedesktop.DBus.Properties", "Get",
                                          g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
                                          cancellable);
  if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(v)"))) co_return false;
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  const bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  co_return registered;
}

}  // namespace

LinuxSniTray::LinuxSniTray(std::optional<std::string> busAddress)
    : _busAddress(std::move(busAddress)), _cancellable(g_cancellable_new()) {}

LinuxSniTray::~LinuxSniTray() {
  _alive.reset();
  g_cancellable_cancel(_cancellable);
  // An init() still waiting to learn the watcher's owner ends instead of waiting for ever.
  if (auto known = std::exchange(_onWatcherOwnerKnown, std::nullopt)) (*known)();
  if (_watcherWatch) g_bus_unwatch_name(_watcherWatch);
  if (_hostSignals) g_dbus_connection_signal_unsubscribe(_client, _hostSignals);
  _menu.reset();
  _item.reset();
  if (_client) {
    g_dbus_connection_close(_client, nullptr, nullptr, nullptr);
    g_object_unref(_client);
  }
  g_object_unref(_cancellable);
}

LinuxSniTray& LinuxSniTray::instance() {
  // Deliberately never destroyed: hosts may call the exported objects until the process ends.
  static LinuxSniTray* tray = new LinuxSniTray();
  return *tray;
}

LinuxSniTray& linuxSniTray = LinuxSniTray::instance();

const Provider<std::shared_ptr<LinuxSniTray>> linuxSniTrayProvider{
    "linuxSniTray", [](Ref&) { return std::shared_ptr<LinuxSniTray>(std::shared_ptr<void>(), &LinuxSniTray::instance()); }};

std::string LinuxSniTray::uniqueName() const {
  const gchar* name = _client ? g_dbus_connection_get_unique_name(_client) : nullptr;
  return name ? name : "";
}

std::vector<SniMenuEntry> LinuxSniTray::entries() const {
  std::vector<SniMenuEntry> entries;
  for (const auto& entry : _entries) entries.push_back({entry.label, entry.enabled, entry.onTap});
  return entries;
}

Task<void> LinuxSniTray::init() {
  if (_client || _initialising) co_return;
  _initialising = true;
  std::weak_ptr<bool> alive = _alive;
  try {
    const std::string address = _busAddress ? *_busAddress : sessionBusAddress();
    BusConnectionPtr connection = co_await openBusConnection(address, _cancellable);
    if (alive.expired()) co_return;
    // Both objects exist before anyone can learn of the item.
    auto item = std::make_unique<ItemObject>(*this, connection.get());
    auto menu = std::make_unique<MenuObject>(*this, connection.get());
    _client = connection.release();
    _item = std::move(item);
    _menu = std::move(menu);
  } catch (...) {
    if (!alive.expired()) _initialising = false;
    throw;
  }

  // The watcher's owner is learnt first, so that the watch only re-registers with watchers
  // that appear after this first attempt.
  Completion<void> ownerKnown;
  _onWatcherOwnerKnown = [ownerKnown]() mutable { ownerKnown.setValue(); };
  _followHosts();
  _watchWatcher();
  co_await ownerKnown;
  if (alive.expired()) co_return;
  co_await _registerWithWatcher();
  if (!alive.expired()) _initialising = false;
}

void LinuxSniTray::_watchWatcher() {
  _watcherWatch = g_bus_watch_name_on_connection(
      _client, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
        static_cast<LinuxSniTray*>(self)->_onWatcherOwner(owner ? owner : "");
      },
      [](GDBusConnection*, const gchar*, gpointer self) { static_cast<LinuxSniTray*>(self)->_onWatcherOwner(""); },
      this, nullptr);
}

// A watcher may run without any tray host (a panel that has died, a desktop without a tray):
// its acceptance alone shows the item nowhere.
bool LinuxSniTray::isHosted() const {
  return !_acceptedBy.empty() && _acceptedBy == _watcherOwner && _hostRegistered;
}

void LinuxSniTray::_followHosts() {
  _hostSignals = g_dbus_connection_signal_subscribe(
      _client, kWatcherName, kWatcherInterface, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* member, GVariant*,
         gpointer self) { static_cast<LinuxSniTray*>(self)->_onWatcherSignal(sender ? sender : "", member); },
      this, nullptr);
}

void LinuxSniTray::_onWatcherSignal(const std::string& sender, const std::string& member) {
  runGuarded("Tray watcher", [&] {
    if (sender.empty() || sender != _watcherOwner) return;
    if (member != "StatusNotifierHostRegistered" && member != "StatusNotifierHostUnregistered") return;
    // The signal says a host came or went, not whether any is left: the property does.
    if (member == "StatusNotifierHostUnregistered") _hostRegistered = false;
    detach(_readHostRegistered(sender), "Tray host check");
  });
}

Task<void> LinuxSniTray::_readHostRegistered(std::string watcher) {
  std::weak_ptr<bool> alive = _alive;
  bool registered = false;
  try {
    registered = co_await hostRegisteredAt(_client, watcher, _cancellable);
  } catch (...) {
    if (alive.expired()) co_return;
    debugLog("SNI host check failed: " + describeCurrentException());
  }
  if (!alive.expired() && watcher == _watcherOwner) _hostRegistered = registered;
}

void LinuxSniTray::_onWatcherOwner(std::string owner) {
  runGuarded("Tray watcher", [&] {
    const bool newWatcher = !owner.empty() && owner != _watcherOwner;
    if (owner != _watcherOwner) _hostRegistered = false;  // that watcher's hosts are not the new one's
    _watcherOwner = std::move(owner);
    if (_acceptedBy != _watcherOwner) _acceptedBy.clear();  // that watcher has gone
    if (auto known = std::exchange(_onWatcherOwnerKnown, std::nullopt)) {
      (*known)();  // init() makes the first attempt itself
      return;
    }
    if (newWatcher) detach(_registerWithWatcher(), "Tray registration");
  });
}

Task<void> LinuxSniTray::_registerWithWatcher() {
  const std::string name = uniqueName();
  if (name.empty()) co_return;
  std::weak_ptr<bool> alive = _alive;
  const std::string watcher = _watcherOwner;
  try {
    co_await registerItem(_client, name, _cancellable);
  } catch (...) {
    debugLog("SNI register skipped (no watcher): " + describeCurrentException());
    co_return;
  }
  // Accepted by the watcher asked, unless another one has taken its place meanwhile.
  if (alive.expired() || watcher.empty() || watcher != _watcherOwner) co_return;
  _acceptedBy = watcher;
  // A host that registered before us sent its signal before we listened.
  co_await _readHostRegistered(watcher);
}

Task<void> LinuxSniTray::setMenu(std::vector<SniMenuEntry> entries) {
  std::vector<MenuEntry> menu;
  menu.reserve(entries.size());
  for (auto& entry : entries) menu.push_back({_nextId++, std::move(entry.label), entry.enabled, std::move(entry.onTap)});
  _entries = std::move(menu);
  if (_menu && _client) {
    try {
      _menu->announceNewLayout();
    } catch (...) {
      debugLog("LinuxSniTray: LayoutUpdated failed: " + describeCurrentException());
    }
  }
  co_return;
}

Task<void> LinuxSniTray::setToolTip(std::string text) {
  if (!_client || text == _title) co_return;
  _title = std::move(text);
  if (!_item) co_return;
  // Hosts that follow the item's own signals refresh on these, after the properties changed.
  _item->emitPropertiesChanged({"Title", "ToolTip"});
  _item->emitItemSignal("NewTitle");
  _item->emitItemSignal("NewToolTip");
}

Task<void> LinuxSniTray::setIconAsset(std::string assetPath) {
  if (!_client || !_item) co_return;
  std::weak_ptr<bool> alive = _alive;
  try {
    TrayPixmap pixmap = co_await loadTrayPixmap(assetPath);
    if (alive.expired()) co_return;
    _storePixmap(std::move(pixmap.argb), pixmap.width, pixmap.height);
    _item->emitPropertiesChanged({"IconPixmap"});
    _item->emitItemSignal("NewIcon");
  } catch (...) {
    if (!alive.expired()) debugLog("LinuxSniTray: setIconAsset " + assetPath + " failed: " + describeCurrentException());
  }
}

void LinuxSniTray::_storePixmap(std::vector<uint8_t> argb, int32_t width, int32_t height) {
  _pixmapArgb = std::move(argb);
  _pixmapWidth = width;
  _pixmapHeight = height;
  _hasPixmap = true;
}

}  // namespace kelvara
