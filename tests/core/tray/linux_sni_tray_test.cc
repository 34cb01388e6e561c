/*
 * Tests LinuxSniTray against a private session bus, with a fake StatusNotifierWatcher and an
 * SniHost that plays the tray panel. The fixture makes a temp assets directory and points
 * KELVARA_ASSETS_DIR at it. start() runs init() with stderr captured and only then builds the host
 * on the tray's unique name, so every host-> call must come after start(). Tests check three
 * things: registration and the hosted state as watchers and their tray hosts come and go; the item
 * and menu properties, introspection and error replies; and the signals and callbacks that
 * setToolTip, setIconAsset, setMenu and the menu events produce.
 */
#include "app/core/tray/linux_sni_tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/completion.h"
#include "app/base/run_loop.h"
#include "tests/support/notify_main_loop.h"
#include "tests/support/sni_fake_watcher.h"
#include "tests/support/sni_host.h"
#include "tests/support/temp_dir.h"

namespace kelvara {
namespace {

using testing::FakeStatusNotifierWatcher;
using testing::HostReply;
using testing::SniHost;
using testing::spinUntil;
using testing::TempDir;

constexpr char kItem[] = "org.kde.StatusNotifierItem";
constexpr char kMenu[] = "com.canonical.dbusmenu";
// Prefix of the line init prints to stderr when it finds no watcher; tests count it to tell which
// case init took.
constexpr char kSkipped[] = "SNI register skipped (no watcher): ";

// Empty string array passed as the property-names argument of GetLayout and GetGroupProperties.
GVariant* noNames() { return g_variant_new_strv(nullptr, 0); }

// Counts matches that do not overlap, since each search resumes past the previous match;
// countOf("aaa", "aa") is 1.
int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A PNG of `width` × 2 pixels whose pixel k is (10 + k, 20 + k, 30 + k, alpha 255 − k),
// or without alpha when `channels` is 3.
void writePng(const std::string& path, int width, int channels) {
  // The height is always 2 and there are 8 bits per sample; the alpha channel exists only when
  // channels is 4.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, channels == 4, 8, width, 2);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // Rows may be padded past width * channels, so each row is addressed through the rowstride.
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < width; ++x) {
      // Row-major pixel index: for width 3, pixel (2, 1) has k = 5 and gets 15, 25, 35 and alpha
      // 250.
      const int k = y * width + x;
      guchar* pixel = pixels + y * rowstride + x * channels;
      pixel[0] = 10 + k;
      pixel[1] = 20 + k;
      pixel[2] = 30 + k;
      if (channels == 4) pixel[3] = 255 - k;
    }
  }
  // A failed save makes this ASSERT return from the helper only; the calling test goes on with a
  // fatal failure recorded.
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
}

// The IconPixmap value as (width, height, bytes).
struct Pixmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;
};
// Unwraps a Properties.Get reply of the form (v) holding a(iiay) into Pixmaps; an error reply and
// an empty array both give an empty vector.
std::vector<Pixmap> pixmapsOf(const HostReply& reply) {
  std::vector<Pixmap> pixmaps;
  if (!reply.ok()) return pixmaps;
  GVariant* inner = nullptr;
  // "(v)" hands out a new reference to the inner array, released after the loop.
  g_variant_get(reply.value.get(), "(v)", &inner);
  GVariantIter iter;
  g_variant_iter_init(&iter, inner);
  GVariant* bytes = nullptr;
  Pixmap pixmap;
  // One Pixmap is reused: width and height are overwritten by each entry, and bytes is replaced by
  // assign before the copy is pushed.
  while (g_variant_iter_next(&iter, "(ii@ay)", &pixmap.width, &pixmap.height, &bytes)) {
    gsize length = 0;
    // An element size of 1 reads the ay as raw bytes; the data stays owned by `bytes`, which is
    // why it is copied before the unref.
    const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &length, 1));
    pixmap.bytes.assign(data, data + length);
    pixmaps.push_back(pixmap);
    g_variant_unref(bytes);
  }
  g_variant_unref(inner);
  return pixmaps;
}

class LinuxSniTrayTest : public ::testing::Test {
 protected:
  // Every test in the suite talks over a private session bus rather than the user's.
  static void SetUpTestSuite() { testing::usePrivateSessionBus(); }

  LinuxSniTrayTest() {
    // The tests write pictures under tray/ in this directory and name them to the tray as
    // assets/tray/....
    g_mkdir_with_parents(assets.file("tray").c_str(), 0700);
    setenv("KELVARA_ASSETS_DIR", assets.path().c_str(), 1);
  }
  // Removes the variable so that no later test sees this fixture's temp directory.
  ~LinuxSniTrayTest() override { unsetenv("KELVARA_ASSETS_DIR"); }

  // init() with the debug output captured; returns that output.
  std::string start() {
    ::testing::internal::CaptureStderr();
    runUntilComplete(tray->init());
    std::string output = ::testing::internal::GetCapturedStderr();
    // The host can only be built after init, because it addresses the tray's unique name.
    host.emplace(tray->uniqueName());
    return output;
  }
  std::string setIcon(const std::string& assetPath) {
    ::testing::internal::CaptureStderr();
    runUntilComplete(tray->setIconAsset(assetPath));
    // The host syncs before stderr is read, so the host has received any signals the change
    // emitted.
    host->sync();
    return ::testing::internal::GetCapturedStderr();
  }
  // The callback holds `taps` by reference, so the counter must outlive the menu. Every entry made
  // here is enabled.
  SniMenuEntry entry(std::string label, int& taps) {
    return {std::move(label), true, [&taps]() -> Task<void> {
              ++taps;
              co_return;
            }};
  }
  void click(int32_t id, const char* event = "clicked") {
    // Event takes an id, an event name, a variant of data and a timestamp; the data here is int32
    // 0 and the timestamp is 0.
    ASSERT_TRUE(host->menuCall("Event", g_variant_new("(isvu)", id, event, g_variant_new_int32(0), 0u)).ok());
    // A click's callback runs from the loop after the reply.
    drainMainLoop();
  }

  TempDir assets;
  // Each test gets a fresh tray; the host stays empty until start().
  std::unique_ptr<LinuxSniTray> tray = std::make_unique<LinuxSniTray>();
  std::optional<SniHost> host;
};

TEST_F(LinuxSniTrayTest, RegistersWithAWatcherByItsOwnConnectionsUniqueName) {
  FakeStatusNotifierWatcher watcher;
  const std::string output = start();
  // A watcher already exists, so init must not print the skip line.
  EXPECT_EQ(countOf(output, kSkipped), 0) << output;

  const std::string name = tray->uniqueName();
  ASSERT_FALSE(name.empty());
  // Not the process's shared connection: the tray is a bus client of its own.
  GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // The tray must not use the process's shared session connection: the tray is a bus client of its
  // own.
  EXPECT_NE(name, g_dbus_connection_get_unique_name(shared));
  g_object_unref(shared);

  host->sync();
  // Exactly one RegisterStatusNotifierItem call, in which both the sender and the service argument
  // are the tray's unique name.
  ASSERT_EQ(watcher.registrations().size(), 1u);
  EXPECT_EQ(watcher.registrations()[0].sender, name);
  EXPECT_EQ(watcher.registrations()[0].service, name);
}

TEST_F(LinuxSniTrayTest, RegistersAgainWithEachWatcherThatAppearsLater) {
  const std::string output = start();
  // No watcher exists at init, so the skip line is printed once.
  EXPECT_EQ(countOf(output, kSkipped), 1) << output;
  const std::string name = tray->uniqueName();

  // The watchers are held in optionals so that the test can end each one's life, and so free the
  // watcher name, before the next one appears.
  std::optional<FakeStatusNotifierWatcher> first{std::in_place};
  ASSERT_TRUE(spinUntil([&] { return !first->registrations().empty(); }));
  host->sync();
  EXPECT_EQ(first->registrations().size(), 1u);
  EXPECT_EQ(first->registrations()[0].service, name);
  first.reset();
  FakeStatusNotifierWatcher second;
  ASSERT_TRUE(spinUntil([&] { return !second.registrations().empty(); }));
  host->sync();
  ASSERT_EQ(second.registrations().size(), 1u);
  EXPECT_EQ(second.registrations()[0].service, name);
  EXPECT_EQ(second.registrations()[0].sender, name);
}

// The item counts as hosted only while the watcher that accepted it is on the bus.
TEST_F(LinuxSniTrayTest, IsHostedWhileTheWatcherThatAcceptedItStays) {
  start();
  EXPECT_FALSE(tray->isHosted());
  std::optional<FakeStatusNotifierWatcher> first{std::in_place};
  // Registration is asynchronous, so the test spins until the accepted registration flips the
  // hosted state.
  ASSERT_TRUE(spinUntil([&] { return tray->isHosted(); }));
  first.reset();
  ASSERT_TRUE(spinUntil([&] { return !tray->isHosted(); }));

  // A watcher that refuses the item hosts nothing.
  std::optional<FakeStatusNotifierWatcher> refusing{std::in_place};
  // The refuse flag makes this watcher answer the registration with a refusal.
  refusing->refuse = true;
  ASSERT_TRUE(spinUntil([&] { return !refusing->registrations().empty(); }));
  // A call the tray answers on its loop comes after the refusal it was sent.
  ASSERT_TRUE(host->menuCall("AboutToShow", g_variant_new("(i)", 0)).ok());
  // The menu call's reply and the loop drain make sure the refusal reply was handled before the
  // test checks isHosted.
  drainMainLoop();
  EXPECT_FALSE(tray->isHosted());
  refusing.reset();

  FakeStatusNotifierWatcher second;
  ASSERT_TRUE(spinUntil([&] { return tray->isHosted(); }));
}

// A watcher without a tray host (a panel that has died, a desktop without a tray) shows the
// item nowhere: hosted follows the watcher's hosts as they register and leave.
TEST_F(LinuxSniTrayTest, IsHostedOnlyWhileTheWatcherHasATrayHost) {
  // As the expectations below show, this watcher starts with no tray host, and the tray reads its
  // host property once during init.
  FakeStatusNotifierWatcher watcher({}, 0);
  start();
  EXPECT_FALSE(tray->isHosted());
  EXPECT_EQ(watcher.hostReads(), 1);

  watcher.addHost();
  ASSERT_TRUE(spinUntil([&] { return tray->isHosted(); }));
  int reads = watcher.hostReads();
  // A second host does not change the hosted state, but the tray still reads the property again.
  watcher.addHost();
  ASSERT_TRUE(spinUntil([&] { return watcher.hostReads() > reads; }));
  // One of two hosts leaves: the signal says so, the property says one is left.
  reads = watcher.hostReads();
  // The tray learns of the leaving host from the signal, rereads the property, and stays hosted
  // because one host is left.
  watcher.removeHost();
  ASSERT_TRUE(spinUntil([&] { return watcher.hostReads() > reads; }));
  ASSERT_TRUE(spinUntil([&] { return tray->isHosted(); }));
  watcher.removeHost();
  ASSERT_TRUE(spinUntil([&] { return !tray->isHosted(); }));
}

TEST_F(LinuxSniTrayTest, AWatcherPresentAtInitHostsTheItemAtOnce) {
  FakeStatusNotifierWatcher watcher;
  start();
  // A watcher that exists at init makes the tray hosted when init completes, without waiting on
  // the loop.
  EXPECT_TRUE(tray->isHosted());
}

TEST_F(LinuxSniTrayTest, ItemPropertiesFollowTheTitle) {
  start();
  // The tooltip is set after init, so Title and ToolTip both carry it.
  runUntilComplete(tray->setToolTip("Kelvara"));
  struct Case {
    const char* name;
    const char* value;
  };
  // Expected printed value of each item property, in declaration order. An empty string or an
  // empty a(iiay) means that the property is unset.
  const Case cases[] = {
      {"Category", "'ApplicationStatus'"},
      {"Id", "'kelvara'"},
      {"Title", "'Kelvara'"},
      {"Status", "'Active'"},
      {"IconName", "''"},
      {"IconPixmap", "@a(iiay) []"},
      {"OverlayIconName", "''"},
      {"OverlayIconPixmap", "@a(iiay) []"},
      {"AttentionIconName", "''"},
      {"AttentionIconPixmap", "@a(iiay) []"},
      {"AttentionMovieName", "''"},
      {"ToolTip", "('', @a(iiay) [], 'Kelvara', '')"},
      {"ItemIsMenu", "false"},
      {"Menu", "objectpath '/MenuBar'"},
      {"IconThemePath", "''"},
      {"WindowId", "uint32 0"},
  };
  std::string all = "({";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host->itemProperty(c.name).innerText(), c.value);
    // `all` starts as "({" (two characters), so a separator goes before every entry except the
    // first.
    if (all.size() > 2) all += ", ";
    all += std::string("'") + c.name + "': <" + c.value + ">";
  }
  // The final text is the printed GetAll reply: a one-element tuple holding the a{sv} dictionary.
  all += "},)";
  // GetAll gives the sixteen in the table's order.
  EXPECT_EQ(host->call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                       g_variant_new("(s)", kItem))
                .text(),
            all);
}

// Member names of one interface in an object's introspection data, in their order.
struct Members {
  std::vector<std::string> methods, properties, signals;
};
// Asks the object to introspect itself and parses the XML with GDBus. A failed call or unparsable
// XML gives an empty Members. Along the way it checks that every property of the interface is
// read-only.
Members membersOf(SniHost& host, const std::string& path, const std::string& interface) {
  const HostReply reply = host.call(path, "org.freedesktop.DBus.Introspectable", "Introspect", nullptr);
  Members members;
  if (!reply.ok()) return members;
  const gchar* xml = nullptr;
  // "&s" borrows the string from the reply, which stays alive until the node has been parsed.
  g_variant_get(reply.value.get(), "(&s)", &xml);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  if (!node) return members;
  if (GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node, interface.c_str())) {
    for (auto** m = info->methods; m && *m; ++m) members.methods.push_back((*m)->name);
    for (auto** p = info->properties; p && *p; ++p) {
      members.properties.push_back((*p)->name);
      EXPECT_EQ((*p)->flags, G_DBUS_PROPERTY_INFO_FLAGS_READABLE) << (*p)->name;
    }
    for (auto** s = info->signals; s && *s; ++s) members.signals.push_back((*s)->name);
  }
  g_dbus_node_info_unref(node);
  return members;
}

TEST_F(LinuxSniTrayTest, IntrospectionDeclaresTheMembersInOrder) {
  start();
  const Members item = membersOf(*host, "/StatusNotifierItem", kItem);
  EXPECT_EQ(item.methods, (std::vector<std::string>{"ContextMenu", "Activate", "SecondaryActivate", "Scroll"}));
  EXPECT_EQ(item.properties,
            (std::vector<std::string>{"Category", "Id", "Title", "Status", "IconName", "IconPixmap", "OverlayIconName",
                                      "OverlayIconPixmap", "AttentionIconName", "AttentionIconPixmap",
                                      "AttentionMovieName", "ToolTip", "ItemIsMenu", "Menu", "IconThemePath",
                                      "WindowId"}));
  EXPECT_EQ(item.signals, (std::vector<std::string>{"NewTitle", "NewIcon", "NewAttentionIcon", "NewOverlayIcon",
                                                    "NewToolTip", "NewStatus"}));
  const Members menu = membersOf(*host, "/MenuBar", kMenu);
  EXPECT_EQ(menu.methods, (std::vector<std::string>{"AboutToShow", "GetLayout", "GetGroupProperties", "GetProperty",
                                                    "Event", "EventGroup", "AboutToShowGroup"}));
  EXPECT_EQ(menu.properties, (std::vector<std::string>{"Version", "Status", "TextDirection", "IconThemePath"}));
  // The menu interface declares no signals in its introspection data.
  EXPECT_TRUE(menu.signals.empty());
}

TEST_F(LinuxSniTrayTest, MalformedCallsGetTheProtocolsErrorNames) {
  start();
  const char* properties = "org.freedesktop.DBus.Properties";
  struct Case {
    const char* what;
    const char* path;
    const char* interface;
    const char* method;
    GVariant* parameters;
    const char* error;
  };
  // Each case is a bad call and the D-Bus error name it must get. The last case asks about id 0,
  // which is no entry.
  const Case cases[] = {
      {"item Get of another interface", "/StatusNotifierItem", properties, "Get",
       g_variant_new("(ss)", kMenu, "Version"), "org.freedesktop.DBus.Error.UnknownInterface"},
      {"item GetAll of another interface", "/StatusNotifierItem", properties, "GetAll", g_variant_new("(s)", "x.y"),
       "org.freedesktop.DBus.Error.UnknownInterface"},
      {"item Get of a missing property", "/StatusNotifierItem", properties, "Get",
       g_variant_new("(ss)", kItem, "Bogus"), "org.freedesktop.DBus.Error.UnknownProperty"},
      {"item Set", "/StatusNotifierItem", properties, "Set",
       g_variant_new("(ssv)", kItem, "Title", g_variant_new_string("x")), "org.freedesktop.DBus.Error.UnknownProperty"},
      {"item unknown member", "/StatusNotifierItem", kItem, "ProvideXdgActivationToken", g_variant_new("(s)", "t"),
       "org.freedesktop.DBus.Error.UnknownMethod"},
      {"menu Get of another interface", "/MenuBar", properties, "Get", g_variant_new("(ss)", kItem, "Id"),
       "org.freedesktop.DBus.Error.UnknownInterface"},
      {"menu Get of a missing property", "/MenuBar", properties, "Get", g_variant_new("(ss)", kMenu, "Title"),
       "org.freedesktop.DBus.Error.UnknownProperty"},
      {"menu Set", "/MenuBar", properties, "Set", g_variant_new("(ssv)", kMenu, "Version", g_variant_new_uint32(2)),
       "org.freedesktop.DBus.Error.UnknownProperty"},
      {"menu unknown member", "/MenuBar", kMenu, "GetChildren", nullptr, "org.freedesktop.DBus.Error.UnknownMethod"},
      {"menu GetProperty of no entry", "/MenuBar", kMenu, "GetProperty", g_variant_new("(is)", 0, "label"),
       "org.freedesktop.DBus.Error.InvalidArgs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const HostReply reply = host->call(c.path, c.interface, c.method, c.parameters);
    EXPECT_EQ(reply.errorName, c.error);
    // Our own error replies carry no text; GDBus answers an unknown member itself.
    if (std::string(c.error) != "org.freedesktop.DBus.Error.UnknownMethod") {
      EXPECT_EQ(reply.errorMessage, "");
    }
  }
  // Arguments of the wrong types never reach the tray: GDBus refuses them, and nothing changes.
  EXPECT_EQ(host->menuCall("Event", g_variant_new("(is)", 1, "clicked")).errorName,
            "org.freedesktop.DBus.Error.InvalidArgs");
  // GDBus checks the signature before the tray sees the call: Event lacks its variant and
  // timestamp, and GetProperty lacks its name.
  EXPECT_EQ(host->menuCall("GetProperty", g_variant_new("(i)", 1)).errorName, "org.freedesktop.DBus.Error.InvalidArgs");
  // A method of an interface neither object exports: GDBus answers for us.
  EXPECT_EQ(host->call("/StatusNotifierItem", "org.example.Other", "Activate", g_variant_new("(ii)", 0, 0)).errorName,
            "org.freedesktop.DBus.Error.UnknownMethod");
  // After all the refused calls, the menu object still answers normally.
  EXPECT_TRUE(host->menuCall("AboutToShow", g_variant_new("(i)", 0)).ok());
}

TEST_F(LinuxSniTrayTest, PictureArrivesAsArgbAndABrokenOneKeepsTheOld) {
  // This is a 3 × 2 picture with alpha and a 2 × 2 picture without it; broken.png holds text that
  // is not an image.
  writePng(assets.file("tray/rgba.png"), 3, 4);
  writePng(assets.file("tray/rgb.png"), 2, 3);
  assets.write("tray/broken.png", "not a picture");
  // Before init nothing is loaded or reported.
  ::testing::internal::CaptureStderr();
  // Before init even a missing file is neither loaded nor logged.
  runUntilComplete(tray->setIconAsset("assets/tray/missing.png"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  start();
  EXPECT_TRUE(pixmapsOf(host->itemProperty("IconPixmap")).empty());

  EXPECT_EQ(setIcon("assets/tray/rgba.png"), "");
  auto pixmaps = pixmapsOf(host->itemProperty("IconPixmap"));
  ASSERT_EQ(pixmaps.size(), 1u);
  EXPECT_EQ(pixmaps[0].width, 3);
  EXPECT_EQ(pixmaps[0].height, 2);
  // The buffer holds four bytes per pixel (A, R, G, B) for 3 × 2 pixels.
  ASSERT_EQ(pixmaps[0].bytes.size(), 4u * 3 * 2);
  // Straight values, alpha first: pixel 0 is RGBA 10, 20, 30, 255; the last (5) 15, 25, 35, 250.
  EXPECT_EQ(std::vector<uint8_t>(pixmaps[0].bytes.begin(), pixmaps[0].bytes.begin() + 4),
            (std::vector<uint8_t>{255, 10, 20, 30}));
  EXPECT_EQ(std::vector<uint8_t>(pixmaps[0].bytes.end() - 4, pixmaps[0].bytes.end()),
            (std::vector<uint8_t>{250, 15, 25, 35}));
  // Setting a picture sends one PropertiesChanged that names only IconPixmap, plus one NewIcon.
  EXPECT_EQ(host->signalCount("PropertiesChanged"), 1);
  EXPECT_EQ(host->signalCount("NewIcon"), 1);
  EXPECT_EQ(countOf(host->signalBodies("PropertiesChanged")[0], "'IconPixmap'"), 1);

  EXPECT_EQ(setIcon("assets/tray/rgb.png"), "");
  pixmaps = pixmapsOf(host->itemProperty("IconPixmap"));
  ASSERT_EQ(pixmaps.size(), 1u);
  ASSERT_EQ(pixmaps[0].bytes.size(), 4u * 2 * 2);
  // The picture without alpha gets alpha 255: the last pixel (k = 3) becomes 255, 13, 23, 33.
  EXPECT_EQ(std::vector<uint8_t>(pixmaps[0].bytes.end() - 4, pixmaps[0].bytes.end()),
            (std::vector<uint8_t>{255, 13, 23, 33}));

  for (const char* bad : {"assets/tray/missing.png", "assets/tray/broken.png"}) {
    SCOPED_TRACE(bad);
    const std::string output = setIcon(bad);
    // Each failure is logged once with the asset path, and the previous 2-wide picture stays in
    // place.
    EXPECT_EQ(countOf(output, std::string("LinuxSniTray: setIconAsset ") + bad + " failed: "), 1) << output;
    const auto kept = pixmapsOf(host->itemProperty("IconPixmap"));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].width, 2);
  }
  // Failed loads emit no NewIcon, so the count stays at the two successful loads.
  EXPECT_EQ(host->signalCount("NewIcon"), 2);
}

TEST_F(LinuxSniTrayTest, ToolTipIsAnnouncedOnceAndOnlyAfterInit) {
  runUntilComplete(tray->setToolTip("Early"));
  start();
  // A tooltip set before init is not applied: Title is still empty after start.
  EXPECT_EQ(host->itemProperty("Title").innerText(), "''");
  runUntilComplete(tray->setToolTip("凯瓦拉"));
  // A repeat of the same text changes nothing and is not announced again.
  runUntilComplete(tray->setToolTip("凯瓦拉"));
  host->sync();
  ASSERT_EQ(host->signalCount("PropertiesChanged"), 1);
  // Title and ToolTip change together in one signal, whose list of invalidated names is empty.
  EXPECT_EQ(host->signalBodies("PropertiesChanged")[0],
            "('org.kde.StatusNotifierItem', {'Title': <'凯瓦拉'>, 'ToolTip': <('', @a(iiay) [], '凯瓦拉', '')>}, "
            "@as [])");
  // Hosts that follow the item's own signals hear of it after the properties changed.
  EXPECT_EQ(host->signalOrder(), (std::vector<std::string>{"PropertiesChanged", "NewTitle", "NewToolTip"}));
}

// A language change as the shell makes it: the tooltip, then the menu, then a new picture.
TEST_F(LinuxSniTrayTest, EachChangeIsAnnouncedByItsSignalsInOrder) {
  writePng(assets.file("tray/a.png"), 2, 4);
  int taps = 0;
  start();
  runUntilComplete(tray->setToolTip("Kelvara"));
  runUntilComplete(tray->setMenu({entry("Show", taps)}));
  runUntilComplete(tray->setIconAsset("assets/tray/a.png"));
  runUntilComplete(tray->setToolTip("凯瓦拉"));
  host->sync();
  // The trace comes from the changes in order: the tooltip gives three signals, the menu gives
  // LayoutUpdated, the picture gives PropertiesChanged and NewIcon, and the tooltip again gives
  // three.
  EXPECT_EQ(host->signalOrder(),
            (std::vector<std::string>{"PropertiesChanged", "NewTitle", "NewToolTip", "LayoutUpdated",
                                      "PropertiesChanged", "NewIcon", "PropertiesChanged", "NewTitle", "NewToolTip"}));
  // NewTitle and NewToolTip carry no arguments.
  EXPECT_EQ(host->signalBodies("NewTitle"), (std::vector<std::string>{"()", "()"}));
  EXPECT_EQ(host->signalBodies("NewToolTip"), (std::vector<std::string>{"()", "()"}));
}

TEST_F(LinuxSniTrayTest, MenuLayoutCountsRevisionsAndNeverReusesIds) {
  int shows = 0, quits = 0, zhShows = 0, zhQuits = 0;
  start();
  // Before any menu is set, revision 0 lists root 0 with no children.
  EXPECT_EQ(host->menuCall("GetLayout", g_variant_new("(ii@as)", 0, -1, noNames())).text(),
            "(uint32 0, (0, @a{sv} {}, @av []))");

  runUntilComplete(tray->setMenu({entry("Show", shows), entry("Quit", quits)}));
  // The first menu raises the revision to 1 and numbers its entries from 1.
  EXPECT_EQ(host->menuCall("GetLayout", g_variant_new("(ii@as)", 0, -1, noNames())).text(),
            "(uint32 1, (0, @a{sv} {}, [<(1, {'label': <'Show'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
            "<(2, {'label': <'Quit'>, 'enabled': <true>, 'visible': <true>}, @av [])>]))");

  std::vector<SniMenuEntry> zh{entry("显示", zhShows), entry("退出", zhQuits)};
  zh[1].enabled = false;
  // The replacement menu takes new ids 3 and 4 rather than reusing 1 and 2, and the revision
  // becomes 2.
  runUntilComplete(tray->setMenu(std::move(zh)));
  // Although parent 5 and depth 1 are asked for, the reply is the whole root layout.
  EXPECT_EQ(host->menuCall("GetLayout", g_variant_new("(ii@as)", 5, 1, noNames())).text(),
            "(uint32 2, (0, @a{sv} {}, [<(3, {'label': <'显示'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
            "<(4, {'label': <'退出'>, 'enabled': <false>, 'visible': <true>}, @av [])>]))");
  // An empty id list returns the properties of every current entry.
  EXPECT_EQ(host->menuCall("GetGroupProperties", g_variant_new("(@ai@as)", g_variant_new_array(G_VARIANT_TYPE_INT32,
                                                                                              nullptr, 0),
                                                               noNames()))
                .text(),
            "([(3, {'label': <'显示'>, 'enabled': <true>, 'visible': <true>}), "
            "(4, {'label': <'退出'>, 'enabled': <false>, 'visible': <true>})],)");
  host->sync();
  // Each setMenu emitted LayoutUpdated with its revision and parent 0.
  EXPECT_EQ(host->signalBodies("LayoutUpdated"), (std::vector<std::string>{"(uint32 1, 0)", "(uint32 2, 0)"}));

  struct Case {
    int32_t id;
    const char* name;
    const char* value;  // null: InvalidArgs
  };
  // Unknown properties, the root id 0 and the replaced id 1 all get InvalidArgs.
  const Case cases[] = {{4, "label", "'退出'"}, {4, "enabled", "false"}, {3, "visible", "true"},
                        {4, "bogus", nullptr},  {0, "label", nullptr},   {1, "label", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.name);
    const HostReply reply = host->menuCall("GetProperty", g_variant_new("(is)", c.id, c.name));
    if (c.value) {
      EXPECT_EQ(reply.innerText(), c.value);
    } else {
      EXPECT_EQ(reply.errorName, "org.freedesktop.DBus.Error.InvalidArgs");
    }
  }

  // Ids of the replaced menu, other events and unknown ids run nothing.
  click(1);
  click(2);
  // Only "clicked" runs a callback; a "hovered" event on a live id does nothing.
  click(3, "hovered");
  click(99);
  EXPECT_EQ(shows + quits + zhShows + zhQuits, 0);
  click(3);
  click(4);
  EXPECT_EQ(zhShows, 1);
  EXPECT_EQ(zhQuits, 1);
}

// EventGroup dispatches each event as Event does and names the ids that are no menu item;
// AboutToShowGroup names those too and finds nothing to update.
TEST_F(LinuxSniTrayTest, GroupCallsAnswerWithTheIdsTheyCouldNotServe) {
  int shows = 0, quits = 0, zhShows = 0, zhQuits = 0;
  start();
  runUntilComplete(tray->setMenu({entry("Show", shows), entry("Quit", quits)}));
  runUntilComplete(tray->setMenu({entry("显示", zhShows), entry("退出", zhQuits)}));  // ids 3 and 4
  struct Case {
    const char* events;
    const char* reply;
    int zhShows;
    int zhQuits;
  };
  // The last case shows that root 0 and non-click events are not reported as failures, while
  // replaced id 1 and unknown id 99 are.
  const Case cases[] = {
      {"@a(isvu) []", "(@ai [],)", 0, 0},
      {"[(3, 'clicked', <0>, uint32 0)]", "(@ai [],)", 1, 0},
      {"[(3, 'clicked', <0>, uint32 0), (4, 'clicked', <''>, uint32 7), (4, 'hovered', <0>, uint32 8)]", "(@ai [],)",
       1, 1},
      {"[(0, 'opened', <0>, uint32 0), (1, 'clicked', <0>, uint32 0), (99, 'clicked', <0>, uint32 0), "
       "(4, 'clicked', <0>, uint32 0)]",
       "([1, 99],)", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events);
    zhShows = zhQuits = 0;
    // Wraps the array text in a one-element tuple, the form that g_variant_new_parsed needs for
    // the call's parameters.
    const std::string events = std::string("(") + c.events + ",)";
    const HostReply reply = host->menuCall("EventGroup", g_variant_new_parsed(events.c_str()));
    EXPECT_EQ(reply.text(), c.reply) << reply.errorName;
    // Callbacks run from the loop after the reply, so the loop is drained before counting.
    drainMainLoop();
    EXPECT_EQ(zhShows, c.zhShows);
    EXPECT_EQ(zhQuits, c.zhQuits);
  }
  EXPECT_EQ(shows + quits, 0);

  // The reply holds ids needing an update (always empty here) and ids that are no entry; 2 is from
  // the replaced menu and -5 is no id at all.
  EXPECT_EQ(host->menuCall("AboutToShowGroup", g_variant_new_parsed("([0, 3, 4],)")).text(), "(@ai [], @ai [])");
  EXPECT_EQ(host->menuCall("AboutToShowGroup", g_variant_new_parsed("([0, 2, 4, -5],)")).text(),
            "(@ai [], [2, -5])");
}

TEST_F(LinuxSniTrayTest, MenuSetBeforeInitIsServedAndMenuPropertiesAreFixed) {
  int taps = 0;
  runUntilComplete(tray->setMenu({entry("Show", taps)}));
  start();
  EXPECT_EQ(host->menuCall("GetLayout", g_variant_new("(ii@as)", 0, -1, noNames())).text(),
            "(uint32 0, (0, @a{sv} {}, [<(1, {'label': <'Show'>, 'enabled': <true>, 'visible': <true>}, @av [])>]))");
  EXPECT_EQ(host->call("/MenuBar", "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", kMenu)).text(),
            "({'Version': <uint32 1>, 'Status': <'normal'>, 'TextDirection': <'ltr'>, 'IconThemePath': <@as []>},)");
  // AboutToShow answers true even for an id that belongs to no entry.
  EXPECT_EQ(host->menuCall("AboutToShow", g_variant_new("(i)", 12345)).text(), "(true,)");
  click(1);
  EXPECT_EQ(taps, 1);
}

// Work that an activation starts and that ends when the test lets it.
Task<void> slowActivation(Completion<void> release, bool& started, bool& finished) {
  started = true;
  co_await release;
  finished = true;
}

TEST_F(LinuxSniTrayTest, ActivationRepliesAtOnceWhileItsCallbackRuns) {
  Completion<void> release;
  bool started = false, finished = false;
  int secondary = 0;
  // The handler only detaches the task, so the call handler returns while the activation's work is
  // still suspended.
  tray->onActivate = [&] { detach(slowActivation(release, started, finished), "slow activation"); };
  tray->onSecondaryActivate = [&] { ++secondary; };
  start();
  EXPECT_TRUE(host->call("/StatusNotifierItem", kItem, "Activate", g_variant_new("(ii)", 5, 7)).ok());
  ASSERT_TRUE(spinUntil([&] { return started; }));
  // The D-Bus reply came back while the activation is still waiting on `release`.
  EXPECT_FALSE(finished);
  for (const char* quiet : {"ContextMenu", "Scroll"}) {
    SCOPED_TRACE(quiet);
    GVariant* parameters = std::string(quiet) == "Scroll" ? g_variant_new("(is)", 1, "vertical")
                                                          : g_variant_new("(ii)", 0, 0);
    // ContextMenu and Scroll are accepted with an empty reply and call no handler.
    EXPECT_EQ(host->call("/StatusNotifierItem", kItem, quiet, parameters).text(), "()");
  }
  EXPECT_TRUE(host->call("/StatusNotifierItem", kItem, "SecondaryActivate", g_variant_new("(ii)", 0, 0)).ok());
  ASSERT_TRUE(spinUntil([&] { return secondary == 1; }));
  // Completing `release` resumes the detached task on the loop.
  release.setValue();
  ASSERT_TRUE(spinUntil([&] { return finished; }));
}

TEST_F(LinuxSniTrayTest, AFailingMenuCallbackIsIgnored) {
  int later = 0;
  start();
  std::vector<SniMenuEntry> menu{{"Broken", true, []() -> Task<void> {
                                   throw std::runtime_error("boom");
                                   co_return;
                                 }},
                                 entry("Fine", later)};
  runUntilComplete(tray->setMenu(std::move(menu)));
  ::testing::internal::CaptureStderr();
  // The first entry's coroutine throws; nothing reaches stderr, and the next click still runs its
  // callback.
  click(1);
  click(2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(later, 1);
}

}  // namespace
}  // namespace kelvara
