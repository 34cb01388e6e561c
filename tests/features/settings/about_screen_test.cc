/*
 * Checks the about screen and its settings tile inside a shown GTK window. The fixture puts a
 * navigator on an engine view whose registry holds a recording URL launcher. Its provider
 * container uses a temporary database, an update checker that asks a local `ManifestServer`, and a
 * version reader backed by `VersionSource`. Tests control timing by holding and releasing the
 * server's reply and by answering the version, then poll the main loop with `waitFor` until the
 * widgets reflect the change. Widgets are located by their GTK names; the last test also reads
 * drawn pixels and saves a screenshot.
 */
#include "app/features/settings/about_screen.h"

#include <gtest/gtest.h>

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/base/completion.h"
#include "app/base/run_loop.h"
#include "app/base/time_providers.h"
#include "app/core/app_theme.h"
#include "app/core/theme_css.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/navigator.h"
#include "app/core/ui/screen_context.h"
#include "app/core/update/available_update_provider.h"
#include "app/data/repositories/settings_providers.h"
#include "app/features/settings/about_tile.h"
#include "app/features/settings/about_view_model.h"
#include "app/l10n/app_localizations_zh.h"
#include "engine/plugin_interfaces.h"
#include "engine/view.h"
#include "tests/core/update/manifest_server.h"
#include "tests/support/gtk_test_init.h"
#include "tests/support/repos_container_fixture.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;

// Records each address and reports success synchronously, before `launch` returns, so a click's
// effect is visible right after the click.
class RecordingUrlLauncher final : public engine::UrlLauncher {
 public:
  void launch(const std::string& url, std::function<void(engine::LaunchResult)> done) override {
    opened.push_back(url);
    done({true, {}});
  }
  std::vector<std::string> opened;
};

// Wraps a pending completion in a `Task`, so that `read` returns the same type whether or not the
// version is known yet.
Task<std::string> awaitVersion(Completion<std::string> version) { co_return co_await version; }

// The version as the platform gives it: pending until the test answers, then at once.
struct VersionSource {
  // `text` is set once the test answers. `waiting` holds one completion for each read made before
  // that answer.
  std::optional<std::string> text;
  std::vector<Completion<std::string>> waiting;

  // After an answer, reads complete at once with the stored text. Before it, each read queues its
  // own completion.
  Task<std::string> read() {
    if (text) return readyTask(*text);
    Completion<std::string> answer;
    waiting.push_back(answer);
    return awaitVersion(answer);
  }
  // The text is stored before the waiting reads are resolved, so later reads return at once.
  // Clearing the list makes a second answer, such as the one in TearDown, resolve nothing again.
  void answer(std::string version) {
    text = version;
    for (auto& pending : waiting) pending.setValue(version);
    waiting.clear();
  }
};

// Iterates the main loop until `condition` holds; false after a generous limit.
// These tests are about the screen, not the check's time limit (the update checker's own tests
// cover that): a machine busy with the whole suite can take longer than the program's 5 s for the
// loopback TLS handshake under the sanitizers, and the check would give up before it is answered.
constexpr std::chrono::milliseconds kCheckTimeLimit{60000};

// Checks the condition before the deadline, so a condition that already holds returns true without
// touching the loop. Each later pass runs at most one main-loop iteration and then sleeps, and the
// whole wait gives up after 20 s.
bool waitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // `FALSE` makes the iteration return when nothing is pending instead of blocking, so the
    // deadline is still checked regularly.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Searches depth-first and returns the first widget in pre-order with that name. If a named widget
// is not a `W`, the cast yields null for that branch and the search moves on to its siblings. Only
// `Gtk::Container` children are visited.
template <typename W = Gtk::Widget>
W* findNamed(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return dynamic_cast<W*>(&root);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (W* found = findNamed<W>(*child, name)) return found;
    }
  }
  return nullptr;
}

// A shown 360 × 700 window in the light theme: the navigator with a base page, a view whose
// registry holds a recording URL launcher, and a container on a temporary database with a
// checker that asks a loopback host.
class AboutScreenTest : public testing::ContainerTest {
 protected:
  // GTK opens before any widget member is made.
  const bool gtkReady = testing::initGtkForTests();

  // Order matters here. The light theme's CSS goes on the default screen before anything is drawn,
  // and the launcher is registered before pages can reach it. The context is created last, because
  // it needs the container, the view, the navigator and the message bar.
  void SetUp() override {
    ASSERT_TRUE(gtkReady);
    auto css = Gtk::CssProvider::create();
    css->load_from_data(buildThemeCss(buildAppTheme(Brightness::light)));
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    _view = &engine::View::create({});
    _view->registry().add(engine::UrlLauncher::kPluginName, launcher);
    _navigator.setBase(_base);
    _view->setRoot(GTK_WIDGET(_navigator.widget().gobj()));
    gtk_widget_show(_view->widget());
    _window.add(*Glib::wrap(_view->widget()));
    _window.set_default_size(360, 700);
    _window.show_all();
    _context = std::make_unique<ScreenContext>(_ownContainer(), *_view, _navigator, *_messages);
  }
  void TearDown() override {
    // Popping every page, answering the version, dropping the context and then draining the loop
    // lets queued callbacks finish while the fixture's members still exist.
    while (_navigator.pop()) {
    }
    version.answer("1.0.0");  // lets reads still in flight end
    _context.reset();
    drainMainLoop();
  }

  // Builds a fresh container from the temporary-database overrides, plus two more. The checker's
  // base address, trust roots and time limit come from the local server, and version reads go to
  // `VersionSource`. The container is kept in `_container` so tests can read providers directly.
  ProviderContainer& _ownContainer() {
    std::vector<Override> all = overrides(dbPath());
    all.push_back(updateCheckerProvider.overrideWithValue(
        std::shared_ptr<const UpdateChecker>(std::make_shared<UpdateChecker>(
            server.baseUrl(), "7", kCheckTimeLimit, testing::ManifestServer::trustedCertificates()))));
    all.push_back(appVersionReaderProvider.overrideWithValue(AppVersionReader([this] { return version.read(); })));
    _container = std::make_unique<ProviderContainer>(std::move(all));
    return *_container;
  }

  // The returned reference is owned by the navigator, so it stays valid only while the page
  // remains pushed. The title callback picks its language from the strings it receives.
  AboutScreen& openAbout(AboutAddresses addresses = {"https://kelvara.example", "https://give.example/k"}) {
    auto screen = std::make_unique<AboutScreen>(*_context, addresses);
    AboutScreen& shown = *screen;
    _navigator.push(std::move(screen), {.title = [](const AppLocalizations& strings) {
                      return aboutScreenTitle(isChineseStrings(strings));
                    }});
    drainMainLoop();
    return shown;
  }
  void setLocale(std::string locale) {
    // Only the locale changes in the copied settings. The patch is awaited, and the loop is
    // drained so screens rebuild before the next check.
    await(_container->notifier(settingsProvider).patch([locale](const AppSettings& s) {
      AppSettings next = s;
      next.locale = locale;
      return next;
    }));
    drainMainLoop();
  }
  std::string text(Gtk::Widget& root, const std::string& name) {
    auto* label = findNamed<Gtk::Label>(root, name);
    // "(none)" tells a missing label apart from a label with empty text.
    return label ? std::string(label->get_text()) : "(none)";
  }
  void click(Gtk::Widget& root, const std::string& name) {
    auto* button = findNamed<Gtk::Button>(root, name);
    // A failed `ASSERT` inside this helper only returns from the helper, so the calling test goes
    // on after the failure is recorded.
    ASSERT_NE(button, nullptr) << name;
    button->clicked();
    drainMainLoop();
  }
  // Lists the link rows present, always in this fixed order, whatever order the screen uses.
  std::vector<std::string> rowLabels(Gtk::Widget& root) {
    std::vector<std::string> names;
    for (const char* name : {"about-website", "about-privacy", "about-terms", "about-donation", "about-licences"}) {
      if (findNamed(root, name)) names.push_back(name);
    }
    return names;
  }

  testing::ManifestServer server;
  VersionSource version;
  std::shared_ptr<RecordingUrlLauncher> launcher = std::make_shared<RecordingUrlLauncher>();
  std::unique_ptr<ProviderContainer> _container;

 private:
  Gtk::Window _window;
  engine::View* _view = nullptr;
  Navigator _navigator;
  Gtk::Label _base{"settings"};
  std::shared_ptr<Clock> _clock{std::shared_ptr<void>(), &time};
  std::unique_ptr<MessageBar> _messages = std::make_unique<MessageBar>(time);

 protected:
  std::unique_ptr<ScreenContext> _context;
  Navigator& navigator() { return _navigator; }
};

TEST_F(AboutScreenTest, TheNoticeAppearsWhenTheCheckEndsWhileTheScreenIsOpen) {
  // `hold` keeps the reply back, so the check stays pending. A held count of 1 shows that the
  // request has arrived.
  server.reply(200, "application/json", R"({"buildNumber": 8, "display": "1.1.0", "notes": {"zh": "同步更快"}})");
  server.hold = true;
  AboutScreen& screen = openAbout();
  ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
  EXPECT_EQ(findNamed(screen, "about-update-notice"), nullptr);
  EXPECT_EQ(text(screen, "about-version"), "");  // still being read
  version.answer("1.0.0");
  // The version label stays empty until `VersionSource` is answered, and then reads "Version
  // 1.0.0".
  ASSERT_TRUE(waitFor([&] { return text(screen, "about-version") == "Version 1.0.0"; }));

  server.release();
  ASSERT_TRUE(waitFor([&] { return findNamed(screen, "about-update-notice") != nullptr; }));
  EXPECT_EQ(text(screen, "about-update-title"), "New version available 1.1.0");
  EXPECT_EQ(text(screen, "about-update-note"), "同步更快");  // the only note there is
  click(screen, "about-update-download");
  // The download address is the site plus "/en/download/", because the language is English. The
  // Chinese note is still shown, because it is the only one.
  EXPECT_EQ(launcher->opened, std::vector<std::string>{"https://kelvara.example/en/download/"});
  EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(AboutScreenTest, WithoutNotesTheNoticeHasItsTitleAndButtonOnly) {
  server.reply(200, "application/json", R"({"buildNumber": 8, "display": "1.1.0"})");
  AboutScreen& screen = openAbout();
  ASSERT_TRUE(waitFor([&] { return findNamed(screen, "about-update-notice") != nullptr; }));
  EXPECT_EQ(findNamed(screen, "about-update-note"), nullptr);
  EXPECT_NE(findNamed(screen, "about-update-download"), nullptr);
}

TEST_F(AboutScreenTest, ALanguageSwitchChangesTextsNoteAndPaths) {
  server.reply(200, "application/json",
               R"({"buildNumber": 8, "display": "1.1.0", "notes": {"en": "Faster sync", "zh": "同步更快"}})");
  // English is set and the version answered before opening, so the first privacy click opens the
  // "/en/" path.
  setLocale("en");
  version.answer("1.0.0");
  AboutScreen& screen = openAbout();
  ASSERT_TRUE(waitFor([&] { return text(screen, "about-update-note") == "Faster sync"; }));
  click(screen, "about-privacy");

  setLocale("zh");
  ASSERT_TRUE(waitFor([&] { return text(screen, "about-update-note") == "同步更快"; }));
  EXPECT_EQ(text(screen, "about-name"), "凯瓦拉");
  EXPECT_EQ(text(screen, "about-update-title"), "发现新版本 1.1.0");
  click(screen, "about-privacy");
  click(screen, "about-donation");
  click(screen, "about-website");
  // After the switch to Chinese, the site's paths use "/zh/", while the donation address is opened
  // exactly as given.
  EXPECT_EQ(launcher->opened,
            (std::vector<std::string>{"https://kelvara.example/en/privacy/", "https://kelvara.example/zh/privacy/",
                                      "https://give.example/k", "https://kelvara.example/zh/"}));
}

TEST_F(AboutScreenTest, TheLicencesPageOpensOnlyWhileTheScreenIsStillShown) {
  AboutScreen& screen = openAbout();
  click(screen, "about-licences");
  // The licences page waits for the version, so the click does not push anything yet.
  EXPECT_EQ(navigator().depth(), 1u);  // the version is still being read
  EXPECT_TRUE(navigator().pop());      // the user leaves meanwhile
  version.answer("1.0.0");
  drainMainLoop();
  // Once the version arrives after the screen was popped, nothing is pushed: the depth stays 0 and
  // no address is opened.
  EXPECT_EQ(navigator().depth(), 0u);
  EXPECT_TRUE(launcher->opened.empty());

  AboutScreen& again = openAbout();
  click(again, "about-licences");
  // With the version now known, the click pushes the licences page right away on top of the about
  // screen.
  ASSERT_TRUE(waitFor([&] { return navigator().depth() == 2u; }));
  EXPECT_NE(dynamic_cast<LicencesPage*>(navigator().topPage()), nullptr);
}

TEST_F(AboutScreenTest, TheTileBadgesAKnownUpdateAndOpensTheScreenWithTheBuildsAddresses) {
  server.reply(200, "application/json", R"({"buildNumber": 8, "display": "1.1.0"})");
  server.hold = true;
  // The tile starts the check itself, and the held reply keeps it running while the badge is
  // checked.
  AboutTile tile(*_context);
  ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
  EXPECT_FALSE(tile.badgeShown());  // while the check runs
  server.release();
  ASSERT_TRUE(waitFor([&] { return tile.badgeShown(); }));
  tile.show_all();  // a parent showing everything does not show a badge of its own accord
  EXPECT_TRUE(tile.badgeShown());
  auto* badge = dynamic_cast<Gtk::Image*>(findNamed(tile, "about-tile-badge"));
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->get_tooltip_text(), "New version available");

  // The screen opened from the tile reuses the update result the tile already has; the request
  // count of 1 below confirms that no second check is made.
  tile.clicked();
  drainMainLoop();
  ASSERT_EQ(navigator().depth(), 1u);
  auto* screen = dynamic_cast<AboutScreen*>(navigator().topPage());
  ASSERT_NE(screen, nullptr);
  // Test builds configure no web site and no donation page: only the licences row.
  EXPECT_EQ(rowLabels(*screen), std::vector<std::string>{"about-licences"});
  ASSERT_TRUE(waitFor([&] { return findNamed(*screen, "about-update-notice") != nullptr; }));
  EXPECT_EQ(findNamed(*screen, "about-update-download"), nullptr);  // no site, no download page
  EXPECT_EQ(server.requests.size(), 1u);  // one check for the run
}

// The about screen and the licences page carry the navigator's header: its title and the back
// button's name change with the language while the pages are open.
TEST_F(AboutScreenTest, HeaderTitlesFollowALanguageSwitchWhileThePagesAreOpen) {
  // Both lookups search only the navigator's visible child, so they read the header of the page on
  // top.
  auto headerTitle = [this] {
    auto* label = findNamed<Gtk::Label>(*navigator().widget().get_visible_child(), "navigator-title");
    return label ? std::string(label->get_text()) : "(none)";
  };
  auto backName = [this] {
    auto* back = findNamed<Gtk::Button>(*navigator().widget().get_visible_child(), "navigator-back");
    return back ? std::string(back->get_accessible()->get_name()) : "(none)";
  };
  setLocale("en");
  AboutTile tile(*_context);
  tile.clicked();
  drainMainLoop();
  ASSERT_EQ(navigator().depth(), 1u);
  EXPECT_EQ(headerTitle(), "About");
  EXPECT_EQ(backName(), "Back");
  setLocale("zh");
  EXPECT_EQ(headerTitle(), "关于");
  EXPECT_EQ(backName(), "返回");

  auto* screen = dynamic_cast<AboutScreen*>(navigator().topPage());
  ASSERT_NE(screen, nullptr);
  version.answer("1.0.0");
  click(*screen, "about-licences");
  ASSERT_TRUE(waitFor([&] { return navigator().depth() == 2u; }));
  // The licences title is built from the program name and the version, and it is rebuilt when the
  // language changes.
  EXPECT_EQ(headerTitle(), licencesPageTitle(true, "1.0.0"));
  setLocale("en");
  EXPECT_EQ(headerTitle(), licencesPageTitle(false, "1.0.0"));
  navigator().pop();
  // After the pop, the about page's header shows English text, following the last switch.
  EXPECT_EQ(headerTitle(), "About");
}

TEST_F(AboutScreenTest, NoBadgeWhenTheCheckFindsNothing) {
  // A 404 reply means no update is found. The test waits for the request and for the provider to
  // leave its loading state, then drains the loop so the tile has applied the result.
  server.reply(404, "text/plain", "");
  AboutTile tile(*_context);
  ASSERT_TRUE(waitFor([&] { return server.requests.size() == 1u; }));
  ASSERT_TRUE(waitFor([&] { return !_container->read(availableUpdateProvider).isLoading(); }));
  drainMainLoop();
  EXPECT_FALSE(tile.badgeShown());
}


// The colour of the pixel at (x, y) of `widget` drawn on its own, as 0xRRGGBB.
uint32_t pixelOf(Gtk::Widget& widget, int x, int y) {
  // Draws the widget on its own into a new RGB24 surface. The surface is flushed before its bytes
  // are read, and the row offset uses the stride rather than the width. In RGB24 the top byte of a
  // pixel is unused, so it is masked off to leave 0xRRGGBB.
  const int width = widget.get_allocated_width(), height = widget.get_allocated_height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget.gobj(), cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  cairo_surface_destroy(surface);
  return pixel;
}

// Writes what `widget` shows to build/test/screenshots/<name>.png, to look at.
void saveScreenshot(Gtk::Widget& widget, const std::string& name) {
  // Paths are relative to the working directory. A solid background is painted first so that areas
  // the widget leaves undrawn have a known colour.
  g_mkdir_with_parents("screenshots", 0755);
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, widget.get_allocated_width(), widget.get_allocated_height());
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0xFA / 255.0, 0xF6 / 255.0, 0xF0 / 255.0);
  cairo_paint(cr);
  gtk_widget_draw(widget.gobj(), cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, ("screenshots/" + name + ".png").c_str());
  cairo_surface_destroy(surface);
}

TEST_F(AboutScreenTest, LooksLikeTheThemeWithTheRoundedLogo) {
  server.reply(200, "application/json", R"({"buildNumber": 8, "display": "1.1.0", "notes": {"en": "Faster sync and a calmer timer."}})");
  version.answer("1.0.0");
  AboutScreen& screen = openAbout();
  ASSERT_TRUE(waitFor([&] { return findNamed(screen, "about-update-notice") != nullptr; }));
  // Waiting for a real width means layout has run, so the coordinates and pixels read below are
  // final.
  ASSERT_TRUE(waitFor([&] { return findNamed(screen, "about-update-notice")->get_allocated_width() > 100; }));
  Gtk::Widget* logo = findNamed(screen, "about-logo");
  Gtk::Widget* notice = findNamed(screen, "about-update-notice");
  int lx = 0, ly = 0, nx = 0, ny = 0;
  ASSERT_TRUE(logo->translate_coordinates(screen, 0, 0, lx, ly));
  ASSERT_TRUE(notice->translate_coordinates(screen, 0, 0, nx, ny));
  EXPECT_EQ(logo->get_allocated_width(), 72);
  EXPECT_EQ(ly, 24);
  const AppTheme light = buildAppTheme(Brightness::light);
  // Inside the notice's padding, away from its rounded corners: its own background.
  EXPECT_EQ(pixelOf(screen, nx + 4, ny + notice->get_allocated_height() / 2),
            light.scheme.surfaceContainerHighest.argb & 0xFFFFFF);
  EXPECT_EQ(nx, 16);
  // The picture's own light background, and its red tomato in the middle; the rounding cuts
  // the corners off, where the page shows.
  EXPECT_EQ(pixelOf(screen, lx + 36, ly + 4), 0xFAF6F0u);
  EXPECT_NE(pixelOf(screen, lx + 1, ly + 1), 0xFAF6F0u);
  const uint32_t middle = pixelOf(screen, lx + 36, ly + 50);
  // In 0xRRGGBB, shifting right by 16 and masking with 0xFF isolates the red channel.
  EXPECT_GT((middle >> 16) & 0xFF, 0xB0u) << std::hex << middle;  // the tomato's red
  saveScreenshot(screen, "about_screen");
}

}  // namespace
}  // namespace kelvara
