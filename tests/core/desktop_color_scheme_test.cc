/*
 * Tests that DesktopColorScheme takes its dark-or-light preference from the desktop settings
 * portal when one answers, and from GTK settings otherwise. FakeSettingsPortal owns the portal's
 * bus name on the test session bus and answers every Read or ReadOne with its current scheme
 * value, counting calls and recording the last method. change() updates the value and emits
 * SettingChanged. spinUntil turns the default main context so the object under test can receive
 * replies and signals. SetUp resets GTK to a light theme with no dark preference and drains the
 * main loop before each test.
 */
#include "app/core/desktop_color_scheme.h"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "app/base/run_loop.h"
#include "tests/support/gtk_test_init.h"

namespace kelvara {
namespace {

// A settings portal on the test's private session bus, served from a connection of its own.
class FakeSettingsPortal {
 public:
  // `withReadOne` false plays a portal older than version 2, which has only Read.
  FakeSettingsPortal(uint32_t colorScheme, bool withReadOne) : _scheme(colorScheme), _withReadOne(withReadOne) {
    // The flags make the new connection authenticate as a client and register with the bus daemon,
    // which the RequestName call below needs.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    _bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.portal.Settings'>"
        "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>"
        "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>"
        "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeSettingsPortal::onCall, nullptr, nullptr, {}};
    // this is passed as user data, which onCall casts back to reach the counters and the scheme
    // value.
    _registration = g_dbus_connection_register_object(_bus, "/org/freedesktop/portal/desktop",
                                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        _bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    uint32_t result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    EXPECT_EQ(result, 1u) << "primary owner of the portal name";
  }

  ~FakeSettingsPortal() {
    // Unregistering and closing the connection also gives up the portal name, so the next test's
    // fake can own it.
    g_dbus_connection_unregister_object(_bus, _registration);
    g_dbus_connection_close_sync(_bus, nullptr, nullptr);
    g_object_unref(_bus);
  }

  void change(uint32_t scheme) {
    _scheme = scheme;
    g_dbus_connection_emit_signal(
        _bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)),
        nullptr);
    // Flushing sends the signal out of this connection before the test starts spinning for it.
    g_dbus_connection_flush_sync(_bus, nullptr, nullptr);
  }

  int reads = 0;
  std::string lastMethod;

 private:
  // ReadOne answers with the value wrapped once, Read with it wrapped in a second variant. A fake
  // without ReadOne refuses that method with UnknownMethod, which the older-portal test expects to
  // be followed by a Read.
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeSettingsPortal*>(data);
    self->lastMethod = method;
    ++self->reads;
    GVariant* value = g_variant_new_uint32(self->_scheme);
    if (g_strcmp0(method, "ReadOne") == 0) {
      if (!self->_withReadOne) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "No such method");
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    } else {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", g_variant_new_variant(value)));
    }
  }

  uint32_t _scheme;
  bool _withReadOne;
  GDBusConnection* _bus = nullptr;
  guint _registration = 0;
};

// Turns the main loop until `done` or about two seconds of real time went by.
template <typename Done>
bool spinUntil(Done done) {
  // done is checked once more after the deadline, so the result tells whether the condition holds.
  // Each turn handles pending events without blocking, then sleeps a millisecond.
  const gint64 until = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  return done();
}

class DesktopColorSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kelvara::testing::initGtkForTests());
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, "gtk-theme-name",
                 "Adwaita", nullptr);
    drainMainLoop();
  }
};

TEST_F(DesktopColorSchemeTest, FollowsThePortalAndItsChanges) {
  FakeSettingsPortal portal(1, true);
  DesktopColorScheme scheme;
  // Value 1 reads as dark, as the message says, and the change to 2 below must read as light.
  ASSERT_TRUE(spinUntil([&] { return scheme.prefersDark(); })) << "the portal says dark";
  EXPECT_EQ(portal.lastMethod, "ReadOne");
  int changes = 0;
  auto listening = scheme.changes().listen([&] { ++changes; });
  portal.change(2);
  EXPECT_TRUE(spinUntil([&] { return !scheme.prefersDark(); }));
  // The one switch from dark to light gives exactly one change event.
  EXPECT_EQ(changes, 1);
}

TEST_F(DesktopColorSchemeTest, AnOlderPortalIsReadThroughRead) {
  FakeSettingsPortal portal(1, false);
  DesktopColorScheme scheme;
  EXPECT_TRUE(spinUntil([&] { return scheme.prefersDark(); }));
  EXPECT_EQ(portal.lastMethod, "Read");
  // Two calls: the refused ReadOne and the Read that followed it.
  EXPECT_EQ(portal.reads, 2);
}

TEST_F(DesktopColorSchemeTest, WithoutAPreferenceGtkSettingsDecide) {
  // Value 0 gives no portal preference, so the GTK dark-theme setting made before construction
  // decides. The loop is drained after the single read so the answer is applied before checking.
  FakeSettingsPortal portal(0, true);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  DesktopColorScheme scheme;
  ASSERT_TRUE(spinUntil([&] { return portal.reads == 1; }));
  drainMainLoop();
  EXPECT_TRUE(scheme.prefersDark());
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_TRUE(scheme.prefersDark()) << "the program's own later setting is not the desktop's";
}

TEST_F(DesktopColorSchemeTest, WithoutAPortalTheGtkThemeNameDecidesAndIsFollowed) {
  // No fake portal runs here, so the theme name, light from SetUp, decides at first, and renaming
  // it gives one change event.
  DesktopColorScheme scheme;
  drainMainLoop();
  EXPECT_FALSE(scheme.prefersDark());
  int changes = 0;
  auto listening = scheme.changes().listen([&] { ++changes; });
  g_object_set(gtk_settings_get_default(), "gtk-theme-name", "Adwaita-dark", nullptr);
  EXPECT_TRUE(scheme.prefersDark());
  EXPECT_EQ(changes, 1);
}

TEST_F(DesktopColorSchemeTest, DestroyedWhileThePortalAnswersIsSafe) {
  FakeSettingsPortal portal(1, true);
  // Destroys the object after the portal counted its read but maybe before the reply was handled.
  // The later signal and the inner scope, which builds and destroys an object at once, also run
  // against objects that are gone. The test passes if none of this crashes.
  auto scheme = std::make_unique<DesktopColorScheme>();
  ASSERT_TRUE(spinUntil([&] { return portal.reads == 1; }));
  scheme.reset();  // the reply is on its way, or waiting in the main loop
  drainMainLoop();
  portal.change(2);
  drainMainLoop();
  { DesktopColorScheme beforeTheBus; }
  drainMainLoop();
}

TEST(DesktopColorSchemeNames, DarkThemeNames) {
  // A name counts as dark when it has a dark part after a dash or colon, in either case, as in
  // -dark, -Dark, :dark or -dark-. A name that merely starts with Dark counts as light, and so
  // does an empty name.
  for (const char* dark : {"Adwaita-dark", "Yaru-Dark", "Adwaita:dark", "Materia-dark-compact"}) {
    EXPECT_TRUE(DesktopColorScheme::themeNameLooksDark(dark)) << dark;
  }
  for (const char* light : {"Adwaita", "HighContrast", "Darkly", ""}) {
    EXPECT_FALSE(DesktopColorScheme::themeNameLooksDark(light)) << light;
  }
}

}  // namespace
}  // namespace kelvara
