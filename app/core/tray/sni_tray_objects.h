#pragma once

// The two objects the tray exports; private to the tray's own files.

#include <gio/gio.h>

#include <cstdint>
#include <span>
#include <string>

#include "app/core/tray/linux_sni_tray.h"

namespace kelvara {

// What both objects share: their own interface and the standard properties interface,
// exported together at one path and unexported together, and the dispatch of the calls on
// them. The object answers the properties interface itself, from `property` over its
// property names, so that a wrong interface or property gets the item protocol's error names.
class SniExportedObject {
 public:
  SniExportedObject(const SniExportedObject&) = delete;
  SniExportedObject& operator=(const SniExportedObject&) = delete;

  // A property's value as hosts read it, built afresh; null for a name the object lacks.
  virtual GVariant* property(const char* name) const = 0;

 protected:
  // Exports the object on `connection` at `path`; raises when that fails. Calls come from
  // the main loop afterwards, never while the object is being made.
  SniExportedObject(GDBusConnection* connection, const char* path, GDBusInterfaceInfo* interface,
                    std::span<const char* const> propertyNames);
  virtual ~SniExportedObject();

  // A call of the object's own interface; GDBus has checked its arguments against the
  // declared types.
  virtual void handleCall(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) = 0;

  // Sends a signal of the object; raises `failure` and the error when it cannot be sent.
  void emitSignal(const char* interface, const char* name, GVariant* parameters, const std::string& failure);

 private:
  static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                           const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                           gpointer self);

  GDBusConnection* _connection;
  const char* _path;
  const char* _interface;
  std::span<const char* const> _propertyNames;
  unsigned _ownRegistration = 0;
  unsigned _propertiesRegistration = 0;
};

// The status-notifier item at "/StatusNotifierItem".
class LinuxSniTray::ItemObject final : public SniExportedObject {
 public:
  static constexpr char kPath[] = "/StatusNotifierItem";
  static constexpr char kInterface[] = "org.kde.StatusNotifierItem";

  // Exports the object on `connection`; raises when that fails.
  ItemObject(LinuxSniTray& tray, GDBusConnection* connection);

  // Raise when the signal cannot be sent.
  void emitPropertiesChanged(std::initializer_list<const char*> names);
  // One of the item's signals without arguments: "NewIcon", "NewTitle", "NewToolTip".
  void emitItemSignal(const char* name);

  GVariant* property(const char* name) const override;

 private:
  void handleCall(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) override;

  LinuxSniTray& _tray;
};

// The item's menu at "/MenuBar", a flat list of the tray's entries under the root id 0.
class LinuxSniTray::MenuObject final : public SniExportedObject {
 public:
  static constexpr char kPath[] = "/MenuBar";
  static constexpr char kInterface[] = "com.canonical.dbusmenu";

  // Exports the object on `connection`; raises when that fails.
  MenuObject(LinuxSniTray& tray, GDBusConnection* connection);

  uint32_t revision() const { return _revision; }
  // Counts the new layout and announces it; raises when the signal cannot be sent (the
  // revision stays counted).
  void announceNewLayout();

  GVariant* property(const char* name) const override;

 private:
  void handleCall(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) override;
  GVariant* _layout() const;
  GVariant* _entryProperties(const MenuEntry& entry) const;
  // Runs a "clicked" entry's callback; false when no current entry has the id.
  bool _dispatchEvent(int32_t id, const gchar* eventId);
  // The root (id 0) or a current entry.
  bool _isItem(int32_t id) const;

  LinuxSniTray& _tray;
  uint32_t _revision = 0;
};

}  // namespace kelvara
