/*
 * Exports the tray as two bus objects: the status-notifier item and its dbusmenu. Each object
 * registers its own interface and the standard properties interface at one path, with a single
 * method-call entry that sends properties requests to answerProperties and everything else to the
 * object's handleCall. The item reads its properties from the tray's current title and pixmap. The
 * menu builds a flat layout from the tray's current entries. Clicks and activations are answered
 * first and their callbacks run later from the main loop, so a slow callback never delays a reply.
 */
#include "app/core/tray/sni_tray_objects.h"

#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/core/dbus/bus_connection.h"

namespace kelvara {
namespace {

constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
// D-Bus error names that replyError sends back with an empty message.
constexpr char kUnknownInterface[] = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr char kUnknownProperty[] = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";

// Declared by both objects: GDBus hands calls of an interface an object registers itself to
// that object, so the standard properties interface answers with the item protocol's errors.
constexpr char kPropertiesXml[] = R"xml(
<node>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg type="s" name="interface_name" direction="in"/>
      <arg type="s" name="property_name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="GetAll">
      <arg type="s" name="interface_name" direction="in"/>
      <arg type="a{sv}" name="properties" direction="out"/>
    </method>
    <method name="Set">
      <arg type="s" name="interface_name" direction="in"/>
      <arg type="s" name="property_name" direction="in"/>
      <arg type="v" name="value" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg type="s" name="interface_name"/>
      <arg type="a{sv}" name="changed_properties"/>
      <arg type="as" name="invalidated_properties"/>
    </signal>
  </interface>
</node>)xml";

// Every property here is read-only. Of the four methods, only Activate and SecondaryActivate lead
// to any work; ContextMenu and Scroll get an empty reply and nothing else.
constexpr char kItemXml[] = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="WindowId" type="u" access="read"/>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

// A single-level menu: the root (id 0) with one childless item per tray entry.
constexpr char kMenuXml[] = R"xml(
<node>
  <interface name="com.canonical.dbusmenu">
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <property name="Version" type="u" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)xml";

// The order GetAll reports the item's properties in. Each name must have a case in
// ItemObject::property, because GetAll adds whatever it returns without checking for null.
constexpr const char* kItemProperties[] = {
    "Category",           "Id",          "Title",      "Status", "IconName",      "IconPixmap",
    "OverlayIconName",    "OverlayIconPixmap",         "AttentionIconName",       "AttentionIconPixmap",
    "AttentionMovieName", "ToolTip",     "ItemIsMenu", "Menu",   "IconThemePath", "WindowId"};
// The menu's GetAll list; the same rule holds against MenuObject::property.
constexpr const char* kMenuProperties[] = {"Version", "Status", "TextDirection", "IconThemePath"};

// Parses the XML, keeps its own reference on the named interface and drops the node tree. A parse
// failure raises with GLib's error.
GDBusInterfaceInfo* parseInterfaceInfo(const char* xml, const char* name) {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, &error);
  if (!node) throw busError("Bad introspection data", error);
  GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node, name);
  g_dbus_interface_info_ref(info);
  g_dbus_node_info_unref(node);
  // Cached for later registrations, which otherwise build hash tables per call.
  g_dbus_interface_info_cache_build(info);
  return info;
}

// The interface `Name` of the fixed introspection text `Xml`, parsed once for the process.
template <const char* Xml, const char* Name>
GDBusInterfaceInfo* interfaceInfo() {
  // A function-local static, so each Xml/Name pair is parsed on its first use only and then
  // reused. The reference is never dropped, so the info lives for the whole process.
  static GDBusInterfaceInfo* info = parseInterfaceInfo(Xml, Name);
  return info;
}

unsigned exportInterface(GDBusConnection* connection, const char* path, GDBusInterfaceInfo* info,
                         GDBusInterfaceMethodCallFunc handler, gpointer self) {
  // Only the method_call slot is filled. With get_property and set_property left null, property
  // access arrives as ordinary calls on the separately exported properties interface.
  const GDBusInterfaceVTable vtable = {handler, nullptr, nullptr, {}};
  GError* error = nullptr;
  // `self` becomes the user data of every call, and no free function is given. The object must
  // therefore be unregistered before it is destroyed, which the destructor does.
  const unsigned id = g_dbus_connection_register_object(connection, path, info, &vtable, self, nullptr, &error);
  // Id 0 means the registration failed, for example because that interface is already registered
  // at this path on the connection.
  if (!id) throw busError(std::string("Cannot export ") + path, error);
  return id;
}

// Completing the invocation hands it to GDBus, so each caller returns straight after this call.
void replyError(GDBusMethodInvocation* invocation, const char* name) {
  // Error replies carry the name alone.
  g_dbus_method_invocation_return_dbus_error(invocation, name, "");
}

// Get, GetAll and Set of the standard properties interface over one interface's read-only
// properties, in the order of `names`.
void answerProperties(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      const char* ownInterface, std::span<const char* const> names,
                      const std::function<GVariant*(const char*)>& read) {
  const std::string_view call = method;
  // Every property is read-only, so Set is refused before any of its arguments are read.
  if (call == "Set") return replyError(invocation, kUnknownProperty);
  const gchar* interface = nullptr;
  // `&s` points into `parameters` instead of copying, so `interface` is valid only for the length
  // of this call.
  g_variant_get_child(parameters, 0, "&s", &interface);
  if (call != "Get" && call != "GetAll") return replyError(invocation, kUnknownMethod);
  // A request about any other interface, including the properties interface itself, gets
  // UnknownInterface.
  if (std::strcmp(interface, ownInterface) != 0) return replyError(invocation, kUnknownInterface);
  if (call == "Get") {
    const gchar* name = nullptr;
    g_variant_get_child(parameters, 1, "&s", &name);
    // `read` returns a new floating value, or null for a name this object lacks. Wrapping it in
    // `(v)` consumes that floating reference.
    GVariant* value = read(name);
    if (!value) return replyError(invocation, kUnknownProperty);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    return;
  }
  GVariantBuilder all;
  g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
  // Each name in `names` is read fresh and added in order; the builder takes each floating value.
  for (const char* name : names) g_variant_builder_add(&all, "{sv}", name, read(name));
  // Passing `&all` to g_variant_new ends the builder, so it needs no separate clear.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sv})", &all));
}

// An empty a(iiay): the value for any pixmap property with no picture.
GVariant* noPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Starts a menu entry's callback from the loop after the current reply, keeping the callback
// (and what it captured) alive until its task ends. Its failure is ignored.
void startTap(std::function<Task<void>()> onTap) {
  // An entry without a callback does nothing when clicked.
  if (!onTap) return;
  // Posting defers the run until after the current method call has sent its reply.
  postToMainLoop(
      [onTap = std::move(onTap)] {
        // The callback is passed by value, so the coroutine frame holds its own copy. That copy
        // outlives the posted lambda until the task ends.
        auto run = [](std::function<Task<void>()> held) -> Task<void> { co_await held(); };
        detach(run(onTap), "Tray menu", [](std::exception_ptr) {});
      },
      PostPriority::normal);
}

// Runs an activation callback from the loop after the current reply.
void startActivation(std::function<void()> callback, const char* context) {
  // An unset callback does nothing.
  if (!callback) return;
  // `context` is captured as a bare pointer, so it must outlive the post; both callers pass string
  // literals.
  postToMainLoop([callback = std::move(callback), context] { runGuarded(context, callback); },
                 PostPriority::normal);
}

}  // namespace

// ---- both objects --------------------------------------------------------------------------

SniExportedObject::SniExportedObject(GDBusConnection* connection, const char* path, GDBusInterfaceInfo* interface,
                                     std::span<const char* const> propertyNames)
    : _connection(connection), _path(path), _interface(interface->name), _propertyNames(propertyNames) {
  // The object's own interface is exported first. If the properties interface then fails, the
  // first registration is undone, because a constructor that throws runs no destructor.
  _ownRegistration = exportInterface(connection, path, interface, &SniExportedObject::onMethodCall, this);
  try {
    _propertiesRegistration =
        exportInterface(connection, path, interfaceInfo<kPropertiesXml, kPropertiesInterface>(),
                        &SniExportedObject::onMethodCall, this);
  } catch (...) {
    g_dbus_connection_unregister_object(connection, _ownRegistration);
    throw;
  }
}

SniExportedObject::~SniExportedObject() {
  // Both registrations carry `this` as user data, so both must be removed before the object goes
  // away.
  g_dbus_connection_unregister_object(_connection, _propertiesRegistration);
  g_dbus_connection_unregister_object(_connection, _ownRegistration);
}

// Broadcasts a signal from this object's path, since the destination is null. `parameters` may be
// null for a signal without arguments; a failure to send raises with `failure` as its message.
void SniExportedObject::emitSignal(const char* interface, const char* name, GVariant* parameters,
                                   const std::string& failure) {
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(_connection, nullptr, _path, interface, name, parameters, &error))
    throw busError(failure, error);
}

void SniExportedObject::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                     gpointer data) {
  // `data` is the `this` given to exportInterface, for either of the two registrations.
  auto* self = static_cast<SniExportedObject*>(data);
  runGuarded("Tray call", [&] {
    // Both interfaces share this entry point, so the interface name decides which handler answers.
    if (std::strcmp(interface, kPropertiesInterface) == 0) {
      // Each property is read through the derived object's property(), so the item and the menu
      // share one properties handler.
      answerProperties(method, parameters, invocation, self->_interface, self->_propertyNames,
                       [self](const char* name) { return self->property(name); });
    } else {
      self->handleCall(method, parameters, invocation);
    }
  });
}

// ---- item ----------------------------------------------------------------------------------

LinuxSniTray::ItemObject::ItemObject(LinuxSniTray& tray, GDBusConnection* connection)
    : SniExportedObject(connection, kPath, interfaceInfo<kItemXml, kInterface>(), kItemProperties), _tray(tray) {}

// Builds a fresh floating value on each read from the tray's current state. Null stands for an
// unknown name, which the properties handler answers with UnknownProperty.
GVariant* LinuxSniTray::ItemObject::property(const char* name) const {
  const std::string_view n = name;
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string("kelvara");
  // Title and ToolTip both come from `_title`, which is why setToolTip announces both.
  if (n == "Title") return g_variant_new_string(_tray._title.c_str());
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "IconPixmap") {
    // Until a picture has been stored, hosts get an empty pixmap list.
    if (!_tray._hasPixmap) return noPixmaps();
    // g_variant_new_fixed_array copies the bytes, so a later _storePixmap cannot change a value
    // already sent.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, _tray._pixmapArgb.data(),
                                                _tray._pixmapArgb.size(), sizeof(uint8_t));
    GVariant* one = g_variant_new("(ii@ay)", _tray._pixmapWidth, _tray._pixmapHeight, bytes);
    // A one-element array holding the only size that is stored.
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
  }
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return noPixmaps();
  // All name properties are empty strings; the picture exists only as IconPixmap.
  if (n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName" || n == "AttentionMovieName" ||
      n == "IconThemePath")
    return g_variant_new_string("");
  // Laid out as icon name, icon pixmaps, title and description: no icon, the title as the heading,
  // no description.
  if (n == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", noPixmaps(), _tray._title.c_str(), "");
  // false, so a primary click is sent as Activate instead of opening the menu, which is reached
  // through Menu.
  if (n == "ItemIsMenu") return g_variant_new_boolean(false);
  // Points hosts to the menu object exported on this same connection.
  if (n == "Menu") return g_variant_new_object_path(MenuObject::kPath);
  if (n == "WindowId") return g_variant_new_uint32(0);
  return nullptr;
}

// Sends one PropertiesChanged with the current value of each name in `names`. The null `as`
// argument gives an empty list of invalidated names.
void LinuxSniTray::ItemObject::emitPropertiesChanged(std::initializer_list<const char*> names) {
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  // Each name must be one that property() knows; a null value cannot be added to the builder.
  for (const char* name : names) g_variant_builder_add(&changed, "{sv}", name, property(name));
  emitSignal(kPropertiesInterface, "PropertiesChanged", g_variant_new("(sa{sv}as)", kInterface, &changed, nullptr),
             "PropertiesChanged failed");
}

void LinuxSniTray::ItemObject::emitItemSignal(const char* name) {
  // The item's change signals carry no arguments, hence the null parameters.
  emitSignal(kInterface, name, nullptr, std::string(name) + " failed");
}

void LinuxSniTray::ItemObject::handleCall(const gchar* method, GVariant*, GDBusMethodInvocation* invocation) {
  const std::string_view call = method;
  // Unknown methods get UnknownMethod; the other two accepted calls are answered and otherwise
  // ignored.
  if (call != "Activate" && call != "SecondaryActivate" && call != "ContextMenu" && call != "Scroll")
    return replyError(invocation, kUnknownMethod);
  // The reply goes out first: hosts wait for it, and the window work may take a while.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // startActivation takes the tray's callback by value, so replacing onActivate afterwards does
  // not change a run already queued.
  if (call == "Activate") startActivation(_tray.onActivate, "Tray activate");
  if (call == "SecondaryActivate") startActivation(_tray.onSecondaryActivate, "Tray secondary activate");
}

// ---- menu ----------------------------------------------------------------------------------

LinuxSniTray::MenuObject::MenuObject(LinuxSniTray& tray, GDBusConnection* connection)
    : SniExportedObject(connection, kPath, interfaceInfo<kMenuXml, kInterface>(), kMenuProperties), _tray(tray) {}

// Fixed values that do not depend on the entries; null for any other name.
GVariant* LinuxSniTray::MenuObject::property(const char* name) const {
  const std::string_view n = name;
  if (n == "Version") return g_variant_new_uint32(1);
  if (n == "Status") return g_variant_new_string("normal");
  if (n == "TextDirection") return g_variant_new_string("ltr");
  // An empty string list: the menu names no icon theme paths.
  if (n == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

// Each layout change raises the revision and announces LayoutUpdated for parent 0, the root. A
// failure to send raises, and setMenu logs it.
void LinuxSniTray::MenuObject::announceNewLayout() {
  ++_revision;
  emitSignal(kInterface, "LayoutUpdated", g_variant_new("(ui)", _revision, 0), "cannot send the signal");
}

// One entry's properties as a floating a{sv}: its label, its enabled flag, and visible, which is
// always true.
GVariant* LinuxSniTray::MenuObject::_entryProperties(const MenuEntry& entry) const {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(entry.label.c_str()));
  g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(entry.enabled));
  g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(true));
  return g_variant_builder_end(&properties);
}

// Builds the whole menu, whatever parentId or recursionDepth a host asked for. The root has id 0
// and no properties, with one childless item per entry in `_entries` order.
GVariant* LinuxSniTray::MenuObject::_layout() const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (const auto& entry : _tray._entries) {
    GVariant* item = g_variant_new("(i@a{sv}@av)", entry.id, _entryProperties(entry),
                                   g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    // Each child is wrapped in a variant, as the layout's `av` requires.
    g_variant_builder_add(&children, "v", item);
  }
  GVariant* root =
      g_variant_new("(i@a{sv}av)", 0, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), &children);
  // The reply is (revision, layout), the order of GetLayout's out arguments.
  return g_variant_new("(u@(ia{sv}av))", _revision, root);
}

// Ids from an earlier menu no longer count, because setMenu hands out fresh ids. For example,
// after two menus of three entries each, only 4, 5 and 6 are items, along with the root.
bool LinuxSniTray::MenuObject::_isItem(int32_t id) const {
  if (id == 0) return true;  // the root
  for (const auto& entry : _tray._entries)
    if (entry.id == id) return true;
  return false;
}

// Only "clicked" runs the entry's tap; other events for an existing id are accepted and ignored.
// The return value says whether the id names an entry, so the root gives false.
bool LinuxSniTray::MenuObject::_dispatchEvent(int32_t id, const gchar* eventId) {
  for (const auto& entry : _tray._entries) {
    if (entry.id != id) continue;
    if (std::strcmp(eventId, "clicked") == 0) startTap(entry.onTap);
    return true;
  }
  return false;
}

// Answers the dbusmenu methods from the tray's current `_entries`. Where an event has to be
// dispatched, the reply is always sent before any tap starts.
void LinuxSniTray::MenuObject::handleCall(const gchar* method, GVariant* parameters,
                                          GDBusMethodInvocation* invocation) {
  const std::string_view call = method;
  if (call == "AboutToShow") {
    // Always reports that an update is needed, so hosts fetch the layout again before showing the
    // menu.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", true));
  } else if (call == "GetLayout") {
    g_dbus_method_invocation_return_value(invocation, _layout());
  } else if (call == "GetGroupProperties") {
    // Lists every entry, whatever ids and property names were asked for.
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a(ia{sv})"));
    for (const auto& entry : _tray._entries)
      g_variant_builder_add(&all, "(i@a{sv})", entry.id, _entryProperties(entry));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &all));
  } else if (call == "GetProperty") {
    int32_t id = 0;
    const gchar* name = nullptr;
    // `&s` points into `parameters`, so `name` is valid only during this call.
    g_variant_get(parameters, "(i&s)", &id, &name);
    const std::string_view wanted = name;
    for (const auto& entry : _tray._entries) {
      if (entry.id != id) continue;
      GVariant* value = nullptr;
      if (wanted == "label") value = g_variant_new_string(entry.label.c_str());
      if (wanted == "enabled") value = g_variant_new_boolean(entry.enabled);
      if (wanted == "visible") value = g_variant_new_boolean(true);
      // An unknown property name leaves the loop and falls through to the shared InvalidArgs
      // reply, as do the root and any unknown id.
      if (!value) break;
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      return;
    }
    replyError(invocation, kInvalidArgs);
  } else if (call == "Event") {
    int32_t id = 0;
    const gchar* eventId = nullptr;
    g_variant_get_child(parameters, 0, "i", &id);
    g_variant_get_child(parameters, 1, "&s", &eventId);
    // The reply goes out before the dispatch. An unknown id gets no error, only no effect.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    _dispatchEvent(id, eventId);
  } else if (call == "EventGroup") {
    // Each event as Event would take it; the reply names the ids that are no item of the menu.
    GVariantBuilder undelivered;
    g_variant_builder_init(&undelivered, G_VARIANT_TYPE("ai"));
    // Delivered events are held until the reply has gone out. Each eventId is copied into a string
    // because it points into `event`, which is released within the loop.
    std::vector<std::pair<int32_t, std::string>> delivered;
    GVariant* events = g_variant_get_child_value(parameters, 0);
    for (gsize i = 0; i < g_variant_n_children(events); ++i) {
      int32_t id = 0;
      const gchar* eventId = nullptr;
      GVariant* event = g_variant_get_child_value(events, i);
      g_variant_get_child(event, 0, "i", &id);
      g_variant_get_child(event, 1, "&s", &eventId);
      // The root, 0, counts as an item: it is delivered (and then ignored by _dispatchEvent)
      // instead of being reported.
      if (_isItem(id)) {
        delivered.emplace_back(id, eventId);
      } else {
        g_variant_builder_add(&undelivered, "i", id);
      }
      g_variant_unref(event);
    }
    g_variant_unref(events);
    // Only rejected ids go into the reply. For example, events for 0, 2 and 99 while the menu
    // holds 1 to 3 reply with [99] and dispatch 0 and 2.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &undelivered));
    for (const auto& [id, eventId] : delivered) _dispatchEvent(id, eventId.c_str());
  } else if (call == "AboutToShowGroup") {
    // The menu is flat and always current: nothing needs an update; unknown ids are errors.
    GVariantBuilder updates;
    GVariantBuilder errors;
    g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariant* ids = g_variant_get_child_value(parameters, 0);
    gsize count = 0;
    // `ai` is a fixed-size array, so its int32 values are read in place, with `count` set to the
    // number of ids. They point into `ids`, which is released only after the loop.
    const auto* values = static_cast<const int32_t*>(g_variant_get_fixed_array(ids, &count, sizeof(int32_t)));
    for (gsize i = 0; i < count; ++i)
      if (!_isItem(values[i])) g_variant_builder_add(&errors, "i", values[i]);
    g_variant_unref(ids);
    // `updates` stays empty.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &updates, &errors));
  } else {
    // Any other dbusmenu method gets UnknownMethod.
    replyError(invocation, kUnknownMethod);
  }
}

}  // namespace kelvara
