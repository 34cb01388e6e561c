/*
 * Works out whether the desktop wants a dark look: the desktop portal's color-scheme setting
 * decides when it says dark or light, otherwise GTK_THEME and GTK's settings do. The constructor
 * reads the GTK values, follows theme-name changes, then gets the session bus without blocking,
 * subscribes to the portal's SettingChanged signal and reads the current value. Everything lives
 * in a shared State that callbacks reach only through weak references, so late replies after the
 * owner is gone do nothing.
 */
#include "app/core/desktop_color_scheme.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "app/base/log.h"

namespace kelvara {
namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearanceNamespace[] = "org.freedesktop.appearance";
constexpr char kColorSchemeKey[] = "color-scheme";

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
constexpr uint32_t kPortalPrefersDark = 1;
constexpr uint32_t kPortalPrefersLight = 2;

// Read() wraps the value in one more variant than ReadOne(); unwrap whatever is there.
std::optional<uint32_t> colorSchemeOf(GVariant* value) {
  // Takes its own reference so each layer is dropped the same way: a Read child holding a variant
  // holding uint32 1 unwraps twice, a ReadOne child once; a payload that is not uint32 gives none.
  GVariant* current = g_variant_ref(value);
  while (g_variant_is_of_type(current, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(current);
    g_variant_unref(current);
    current = inner;
  }
  std::optional<uint32_t> scheme;
  if (g_variant_is_of_type(current, G_VARIANT_TYPE_UINT32)) scheme = g_variant_get_uint32(current);
  g_variant_unref(current);
  return scheme;
}

}  // namespace

struct DesktopColorScheme::State {
  EventStream<> changes;
  bool gtkPrefersDark = false;     // gtk-application-prefer-dark-theme when we started
  bool envThemeDark = false;       // GTK_THEME
  bool themeNameDark = false;      // gtk-theme-name, followed
  std::optional<uint32_t> portal;  // color-scheme, once the portal answered
  // Shared by the bus lookup and every portal read, so cancelling it in the destructor stops all
  // of them.
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  guint signalId = 0;
  GtkSettings* gtkSettings = nullptr;
  gulong themeNameHandler = 0;

  ~State() {
    // Cancelling first makes pending bus and portal calls complete with an error; their callbacks
    // then find the weak reference expired.
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (bus) {
      if (signalId) g_dbus_connection_signal_unsubscribe(bus, signalId);
      g_object_unref(bus);
    }
    if (gtkSettings) {
      g_signal_handler_disconnect(gtkSettings, themeNameHandler);
      g_object_unref(gtkSettings);
    }
  }

  bool prefersDark() const {
    // Portal 0, any other value or no answer yet leaves the choice to GTK: portal 0 with GTK_THEME
    // "X:dark" still counts as dark.
    if (portal == kPortalPrefersDark) return true;
    if (portal == kPortalPrefersLight) return false;
    return gtkPrefersDark || envThemeDark || themeNameDark;
  }

  // Applies `update` and announces a change of the outcome.
  template <typename Update>
  void change(Update&& update) {
    // Only a flip of the outcome is announced: the portal going from no answer to 2 while GTK
    // already said light emits nothing.
    const bool before = prefersDark();
    update();
    if (prefersDark() != before) changes.emit();
  }

  void setPortalValue(GVariant* value) {
    // A reply or signal without a uint32 inside leaves the stored value as it was.
    if (auto scheme = colorSchemeOf(value)) change([&] { portal = scheme; });
  }
};

namespace {

// What every callback holds: the state, gone once the owner is.
using StateRef = std::weak_ptr<DesktopColorScheme::State>;

void deleteStateRef(gpointer data) { delete static_cast<StateRef*>(data); }

struct ReadRequest {
  StateRef state;
  bool legacy;  // Read instead of ReadOne
};

void onReadReply(GObject* source, GAsyncResult* result, gpointer data);

void readColorScheme(GDBusConnection* bus, GCancellable* cancellable, ReadRequest* request) {
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface,
                         request->legacy ? "Read" : "ReadOne",
                         g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable, onReadReply,
                         request);
}

void onReadReply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ReadRequest> request(static_cast<ReadRequest*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  auto state = request->state.lock();
  if (!reply) {
    // ReadOne came with version 2 of the portal; older ones only have Read.
    const bool tryLegacy =
        state && !request->legacy && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_clear_error(&error);
    if (tryLegacy) {
      request->legacy = true;
      // The request goes back to GLib for the second call instead of being freed when this
      // function returns.
      readColorScheme(state->bus, state->cancellable, request.release());
    }
    return;
  }
  if (state) {
    GVariant* value = g_variant_get_child_value(reply, 0);
    runGuarded("portal color-scheme", [&] { state->setPortalValue(value); });
    g_variant_unref(value);
  }
  g_variant_unref(reply);
}

void onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, gpointer data) {
  auto state = static_cast<StateRef*>(data)->lock();
  // The type check guards g_variant_get below, which needs exactly this signature.
  if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, kAppearanceNamespace) == 0 && g_strcmp0(key, kColorSchemeKey) == 0) {
    runGuarded("portal color-scheme change", [&] { state->setPortalValue(value); });
  }
  g_variant_unref(value);
}

void onSessionBus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<StateRef> ref(static_cast<StateRef*>(data));
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  auto state = ref->lock();
  if (!bus) return;  // no session bus: GTK's settings decide
  if (!state) {
    g_object_unref(bus);
    return;
  }
  state->bus = bus;
  state->signalId = g_dbus_connection_signal_subscribe(
      bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearanceNamespace,
      G_DBUS_SIGNAL_FLAGS_NONE, onSettingChanged, new StateRef(state), deleteStateRef);
  // Subscribing before reading means a change between the two is not missed; ReadOne is tried
  // first.
  readColorScheme(bus, state->cancellable, new ReadRequest{state, false});
}

void onThemeName(GtkSettings* settings, GParamSpec*, gpointer data) {
  auto state = static_cast<StateRef*>(data)->lock();
  if (!state) return;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-theme-name", &name, nullptr);
  runGuarded("GTK theme change", [&] {
    state->change([&] { state->themeNameDark = name && DesktopColorScheme::themeNameLooksDark(name); });
  });
  g_free(name);
}

}  // namespace

DesktopColorScheme::DesktopColorScheme() : _state(std::make_shared<State>()) {
  if (const char* envTheme = std::getenv("GTK_THEME")) _state->envThemeDark = themeNameLooksDark(envTheme);
  if (GtkSettings* settings = gtk_settings_get_default()) {
    _state->gtkSettings = GTK_SETTINGS(g_object_ref(settings));
    gboolean preferDark = FALSE;
    gchar* themeName = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &themeName,
                 nullptr);
    _state->gtkPrefersDark = preferDark;
    _state->themeNameDark = themeName && themeNameLooksDark(themeName);
    g_free(themeName);
    _state->themeNameHandler =
        g_signal_connect_data(settings, "notify::gtk-theme-name", G_CALLBACK(onThemeName),
                              new StateRef(_state), [](gpointer data, GClosure*) { deleteStateRef(data); },
                              GConnectFlags(0));
  }
  // Until the portal answers, prefersDark() goes by the GTK values alone.
  g_bus_get(G_BUS_TYPE_SESSION, _state->cancellable, onSessionBus, new StateRef(_state));
}

DesktopColorScheme::~DesktopColorScheme() = default;

bool DesktopColorScheme::prefersDark() const { return _state->prefersDark(); }

EventStream<>& DesktopColorScheme::changes() { return _state->changes; }

bool DesktopColorScheme::themeNameLooksDark(std::string_view themeName) {
  std::string name(themeName);
  // Lowercased first: "Foo-Dark" and "foo:DARK" both count, while "Darkly" does not, having
  // neither "-dark" nor a ":dark" ending.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.find("-dark") != std::string::npos || name.ends_with(":dark");
}

}  // namespace kelvara
