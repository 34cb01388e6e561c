#pragma once

// The two objects the tray exports; private to the tray's own files.

#include <gio/gio.h>

#include <cstdint>

#include "app/core/tray/linux_sni_tray.h"

namespace kelvara {

// The status-notifier item at "/StatusNotifierItem". It answers the standard properties
// interface itself, so that a wrong interface or property gets the item protocol's error names.
class LinuxSniTray::ItemObject {
 public:
  static constexpr char kPath[] = "/StatusNotifierItem";
  static constexpr char kInterface[] = "org.kde.StatusNotifierItem";

  // Exports the object on `connection`; raises when that fails.
  ItemObject(LinuxSniTray& tray, GDBusConnection* connection);
  ~ItemObject();
  ItemObject(const ItemObject&) = delete;
  ItemObject& operator=(const ItemObject&) = delete;

  // Raises when the signal cannot be sent.
  void emitPropertiesChanged(std::initializer_list<const char*> names);
  void emitNewIcon();

  // A property's value as hosts read it, built afresh; null for a name the item lacks.
  GVariant* property(const char* name) const;

 private:
  static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                           const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                           gpointer self);
  void _handleItemCall(const gchar* method, GDBusMethodInvocation* invocation);

  LinuxSniTray& _tray;
  GDBusConnection* _connection;
  unsigned _itemRegistration = 0;
  unsigned _propertiesRegistration = 0;
};

// The item's menu at "/MenuBar", a flat list of the tray's entries under the root id 0.
class LinuxSniTray::MenuObject {
 public:
  static constexpr char kPath[] = "/MenuBar";
  static constexpr char kInterface[] = "com.canonical.dbusmenu";

  MenuObject(LinuxSniTray& tray, GDBusConnection* connection);
  ~MenuObject();
  MenuObject(const MenuObject&) = delete;
  MenuObject& operator=(const MenuObject&) = delete;

  uint32_t revision() const { return _revision; }
  // Counts the new layout and announces it; raises when the signal cannot be sent (the
  // revision stays counted).
  void announceNewLayout();

  GVariant* property(const char* name) const;

 private:
  static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                           const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                           gpointer self);
  void _handleMenuCall(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* _layout() const;
  GVariant* _entryProperties(const MenuEntry& entry) const;
  void _dispatchEvent(int32_t id, const gchar* eventId);

  LinuxSniTray& _tray;
  GDBusConnection* _connection;
  unsigned _menuRegistration = 0;
  unsigned _propertiesRegistration = 0;
  uint32_t _revision = 0;
};

}  // namespace kelvara
