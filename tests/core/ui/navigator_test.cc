/*
 * Tests a Navigator that stacks pushed pages over a base widget and shows only the top one through
 * `widget().get_visible_child()`. The helpers find widgets by name in the page showing now, or
 * spin the main loop until a condition holds. Each test sets a base with `setBase` before pushing.
 * It then checks the depth, the order of the `onPopped` callbacks, whether a header and back
 * button appear (they do unless the page asks for `ownToolbar`), which keys pop, and how
 * `setStrings` relabels titles and back buttons on pages pushed before and after.
 */
#include "app/core/ui/navigator.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <gtkmm/button.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/base/run_loop.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_zh.h"
#include "tests/support/gtk_test_init.h"

namespace kelvara {
namespace {

// The first widget named `name` below `root`, depth first.
Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
  // The root is tested first, so a search can match the widget it starts from; children are
  // searched in `get_children()` order, and the first match wins.
  if (root.get_name() == name) return &root;
  // Only containers have children; any other widget is matched by its own name alone.
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Widget* found = findNamed(*child, name)) return found;
    }
  }
  return nullptr;
}

// The widget named `name` in the page showing now, or null.
template <typename W>
W* inVisiblePage(Navigator& navigator, const std::string& name) {
  // Only the page on show is searched, so widgets on covered pages count as absent.
  Gtk::Widget* page = navigator.widget().get_visible_child();
  // `dynamic_cast` yields null when the named widget is not a `W`, so a wrong type reads the same
  // as a missing widget.
  return page ? dynamic_cast<W*>(findNamed(*page, name)) : nullptr;
}

// Iterates the main loop until `condition` holds; false after a generous limit.
bool waitFor(const std::function<bool()>& condition) {
  // The deadline is 20 seconds on the monotonic clock, so changes to the wall clock cannot cut the
  // wait short or stretch it.
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!condition()) {
    if (g_get_monotonic_time() > deadline) return false;
    // A non-blocking iteration plus a 1 ms sleep lets idle and layout work run without spinning
    // the processor hard.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

std::function<std::string(const AppLocalizations&)> fixedTitle(std::string title) {
  // The title is captured by value, so the lambda outlives the argument and ignores the strings it
  // is given.
  return [title](const AppLocalizations&) { return title; };
}

TEST(Navigator, PushedPagesStackOverTheBaseAndTheirBackButtonsPopThem) {
  ASSERT_TRUE(testing::initGtkForTests());
  Gtk::Window window;
  Navigator navigator;
  Gtk::Label base("shell");
  navigator.setBase(base);
  window.add(navigator.widget());
  window.show_all();

  std::vector<std::string> popped;
  auto first = std::make_unique<Gtk::Label>("settings");
  Gtk::Widget* firstRaw = first.get();
  // Each `onPopped` appends its page's name, so the vector records both which pages were popped
  // and in what order.
  navigator.push(std::move(first), {.title = fixedTitle("Settings"), .onPopped = [&] { popped.push_back("settings"); }});
  navigator.push(std::make_unique<Gtk::Label>("about"),
                 {.title = fixedTitle("About"), .onPopped = [&] { popped.push_back("about"); }});
  drainMainLoop();
  ASSERT_EQ(navigator.depth(), 2u);

  auto* back = inVisiblePage<Gtk::Button>(navigator, "navigator-back");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->get_accessible()->get_name(), "Back");
  EXPECT_EQ(inVisiblePage<Gtk::Label>(navigator, "navigator-title")->get_text(), "About");
  // The back button pops only the top page and runs only that page's `onPopped`.
  back->clicked();
  EXPECT_EQ(navigator.depth(), 1u);
  EXPECT_EQ(navigator.topPage(), firstRaw);
  EXPECT_EQ(popped, std::vector<std::string>{"about"});

  EXPECT_TRUE(navigator.pop());
  EXPECT_EQ(navigator.depth(), 0u);
  // Once the last page is popped, the base becomes the visible child again; depth counts pushed
  // pages only.
  EXPECT_EQ(navigator.widget().get_visible_child(), &base);
  EXPECT_FALSE(navigator.pop());  // the base stays
  // Each callback ran exactly once, the top page's first.
  EXPECT_EQ((std::vector<std::string>{"about", "settings"}), popped);
}

TEST(Navigator, PagesLeftOnTheStackAreReleasedWithIt) {
  ASSERT_TRUE(testing::initGtkForTests());
  int popped = 0;
  {
    Gtk::Label base("shell");
    // `base` is declared before `navigator`, so the navigator is destroyed first while its base
    // still exists.
    Navigator navigator;
    navigator.setBase(base);
    navigator.push(std::make_unique<Gtk::Label>("one"), {.onPopped = [&] { ++popped; }});
    // Setting strings after the push relabels the back button of the page already shown.
    navigator.setStrings(appStringsFor("zh"));
    EXPECT_EQ(inVisiblePage<Gtk::Button>(navigator, "navigator-back")->get_tooltip_text(), "返回");
  }
  // Destroying the navigator released the page left on it and ran that page's `onPopped` once.
  EXPECT_EQ(popped, 1);
}

// A page with a toolbar of its own shows only that one, and either kind takes the keyboard.
TEST(Navigator, APageWithItsOwnToolbarGetsNoHeader) {
  ASSERT_TRUE(testing::initGtkForTests());
  Gtk::Window window;
  // The window is given a real size so that the measured positions of the page's controls mean
  // something.
  window.set_default_size(360, 700);
  Navigator navigator;
  Gtk::Label base("shell");
  navigator.setBase(base);
  window.add(navigator.widget());
  window.show_all();
  drainMainLoop();

  // The same navigator serves both cases; each iteration pops its page, so the next one starts
  // from the base.
  for (const bool ownToolbar : {true, false}) {
    SCOPED_TRACE(ownToolbar ? "own toolbar" : "header");
    auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    // Managed, so the box owns the button and frees it when the page is popped.
    auto* close = Gtk::make_managed<Gtk::Button>();
    close->set_name("own-close");
    page->pack_start(*close, Gtk::PACK_SHRINK);
    navigator.push(std::move(page), {.title = fixedTitle("Preferences"), .ownToolbar = ownToolbar});
    drainMainLoop();
    EXPECT_EQ(inVisiblePage<Gtk::Widget>(navigator, "navigator-header") != nullptr, !ownToolbar);
    EXPECT_EQ(inVisiblePage<Gtk::Widget>(navigator, "navigator-back") != nullptr, !ownToolbar);
    // The page's own toolbar starts at the top of the window.
    ASSERT_TRUE(waitFor([&] { return close->get_mapped() && close->get_allocated_height() > 1; }));
    int x = 0, y = 0;
    ASSERT_TRUE(close->translate_coordinates(window, 0, 0, x, y));
    if (ownToolbar) {
      EXPECT_LT(y, 8);
    } else {
      EXPECT_GE(y, 24);  // under the header
    }
    // The page has the keyboard: its first control, or the header's back button.
    Gtk::Widget* focus = window.get_focus();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->get_name(), ownToolbar ? "own-close" : "navigator-back");
    navigator.pop();
  }
}

TEST(Navigator, BackKeysPopTheTopPage) {
  ASSERT_TRUE(testing::initGtkForTests());
  Gtk::Label base("shell");
  Navigator navigator;
  navigator.setBase(base);
  struct Case {
    const char* what;
    guint keyval;
    guint state;
    bool pops;
  };
  const Case cases[] = {
      {"Escape", GDK_KEY_Escape, 0, true},
      {"Escape with Num Lock on", GDK_KEY_Escape, GDK_MOD2_MASK, true},
      {"Alt+Left", GDK_KEY_Left, GDK_MOD1_MASK, true},
      {"Alt+Left of the keypad", GDK_KEY_KP_Left, GDK_MOD1_MASK, true},
      {"the Back key", GDK_KEY_Back, 0, true},
      {"Left alone", GDK_KEY_Left, 0, false},
      {"Ctrl+Escape", GDK_KEY_Escape, GDK_CONTROL_MASK, false},
      {"Alt+Right", GDK_KEY_Right, GDK_MOD1_MASK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    navigator.push(std::make_unique<Gtk::Label>("page"), {.ownToolbar = true});
    GdkEventKey event{};
    event.type = GDK_KEY_PRESS;
    event.keyval = c.keyval;
    event.state = c.state;
    EXPECT_EQ(navigator.handleBackKey(event), c.pops);
    EXPECT_EQ(navigator.depth(), c.pops ? 0u : 1u);
    // When the key already popped the page, this pop finds nothing and returns false, leaving
    // depth 0 for the next case.
    navigator.pop();
    // Without pages the shell keeps its keys.
    EXPECT_FALSE(navigator.handleBackKey(event));
  }
}

TEST(Navigator, HeaderTitlesAndBackNamesFollowTheLanguage) {
  ASSERT_TRUE(testing::initGtkForTests());
  Gtk::Label base("shell");
  Navigator navigator;
  navigator.setBase(base);
  navigator.setStrings(appStringsFor("en"));
  // The title is a function of the strings, so each `setStrings` call can re-evaluate it for every
  // page on the stack.
  auto about = [](const AppLocalizations& strings) { return isChineseStrings(strings) ? "关于" : "About"; };
  navigator.push(std::make_unique<Gtk::Label>("about"), {.title = about});
  navigator.push(std::make_unique<Gtk::Label>("licences"), {.title = fixedTitle("Kelvara 1.0")});
  EXPECT_EQ(inVisiblePage<Gtk::Label>(navigator, "navigator-title")->get_text(), "Kelvara 1.0");

  navigator.setStrings(appStringsFor("zh"));
  auto* back = inVisiblePage<Gtk::Button>(navigator, "navigator-back");
  EXPECT_EQ(back->get_accessible()->get_name(), "返回");
  EXPECT_EQ(back->get_tooltip_text(), "返回");
  navigator.pop();
  // The lower page's title was updated to Chinese while it was covered, not only when it came back
  // into view.
  EXPECT_EQ(inVisiblePage<Gtk::Label>(navigator, "navigator-title")->get_text(), "关于");
  EXPECT_EQ(inVisiblePage<Gtk::Button>(navigator, "navigator-back")->get_accessible()->get_name(), "返回");

  navigator.setStrings(appStringsFor("en"));
  EXPECT_EQ(inVisiblePage<Gtk::Label>(navigator, "navigator-title")->get_text(), "About");
  // A page pushed later starts in the language set.
  navigator.setStrings(appStringsFor("zh"));
  navigator.push(std::make_unique<Gtk::Label>("again"), {.title = about});
  EXPECT_EQ(inVisiblePage<Gtk::Label>(navigator, "navigator-title")->get_text(), "关于");
}

}  // namespace
}  // namespace kelvara
