/*
 * Tests OnScreenSpinner, a spinner that turns only while `setSpinning(true)` is in force and the
 * widget is mapped. `SpinnerPage` puts one on a stack page next to a "data" page, so switching
 * pages maps and unmaps it. Frame counts come from a tick callback of the test's own, which keeps
 * the window's frame clock running. Painting is checked offscreen: `paint` renders the window to a
 * cairo image, and `pixelsNear` counts the pixels in a widget's area that lie within a tolerance
 * of a colour. One more test checks the accessible role and name.
 */
#include "app/core/ui/on_screen_spinner.h"

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include <atkmm/object.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "app/core/app_theme.h"
#include "app/core/theme_css.h"
#include "tests/support/gtk_test_init.h"

namespace kelvara {
namespace {

// Runs the main loop until `done`; frames come while someone asks the frame clock for them.
void runUntil(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Runs non-blocking iterations until none of them finds pending work.
void settle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The window as it paints now.
Glib::RefPtr<Gdk::Pixbuf> paint(Gtk::Window& window) {
  // Settling and `check_resize` bring allocations up to date before the window's size is read and
  // drawn.
  settle();
  window.check_resize();
  const int width = window.get_allocated_width();
  const int height = window.get_allocated_height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // Draws the whole widget tree onto the cairo context without going through the screen.
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr);
  cairo_destroy(cr);
  // The surface's pixels are copied into a new pixbuf that `wrap` takes ownership of, so the
  // surface can be destroyed right after.
  auto image = Glib::wrap(gdk_pixbuf_get_from_surface(surface, 0, 0, width, height));
  cairo_surface_destroy(surface);
  return image;
}

Color pixelAt(const Glib::RefPtr<Gdk::Pixbuf>& image, int x, int y) {
  // The byte offset is row times rowstride plus x times channels, so padding at the end of each
  // row is skipped. The first three bytes are read as red, green and blue, and alpha is set to
  // 255.
  const guint8* p = image->get_pixels() + y * image->get_rowstride() + x * image->get_n_channels();
  return Color::fromArgb(255, p[0], p[1], p[2]);
}

// Each channel must be within the tolerance on its own; alpha is not compared.
bool near(Color a, Color b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of `widget`'s area are near `color`.
int pixelsNear(const Glib::RefPtr<Gdk::Pixbuf>& image, Gtk::Window& window, Gtk::Widget& widget, Color color,
               int tolerance) {
  int x0 = 0, y0 = 0;
  // This returns false when the widgets are not realised or share no ancestor; the count is then
  // 0.
  if (!widget.translate_coordinates(window, 0, 0, x0, y0)) return 0;
  int count = 0;
  // Walks every pixel of the widget's allocation in window coordinates, which must lie inside the
  // image.
  for (int y = y0; y < y0 + widget.get_allocated_height(); ++y) {
    for (int x = x0; x < x0 + widget.get_allocated_width(); ++x) count += near(pixelAt(image, x, y), color, tolerance);
  }
  return count;
}

// A spinner on the "loading" page of a stack whose other page is "data".
struct SpinnerPage {
  SpinnerPage() {
    pages.add(spinner, "loading");
    pages.add(data, "data");
    window.add(pages);
  }
  Gtk::Window window;
  Gtk::Stack pages;
  Gtk::Label data{"data"};
  OnScreenSpinner spinner;
};

// An active spinner animates on the frame clock even in a stack page nobody sees; this one
// turns only while it wants to and is mapped.
TEST(OnScreenSpinner, TurnsOnlyWhileWantedAndOnScreen) {
  ASSERT_TRUE(testing::initGtkForTests());
  SpinnerPage page;
  // The bindings are references to the fixture's members, not copies.
  auto& [window, pages, data, spinner] = page;
  spinner.setSpinning(true);
  // Asking to spin is not enough: the spinner has not been mapped yet.
  EXPECT_FALSE(spinner.turning()) << "not on screen yet";

  window.show_all();
  pages.set_visible_child("loading");
  // Mapping follows `show_all` and the page switch at once, with no main loop iteration needed in
  // between.
  EXPECT_TRUE(spinner.get_mapped());
  EXPECT_TRUE(spinner.turning());

  pages.set_visible_child("data");  // the loaded page: the spinner's page stays in the stack
  EXPECT_FALSE(spinner.get_mapped());
  EXPECT_FALSE(spinner.turning());
  // `spinning()` keeps the request while `turning()` follows mapping.
  EXPECT_TRUE(spinner.spinning());

  pages.set_visible_child("loading");
  EXPECT_TRUE(spinner.turning());
  // Hiding the window unmaps the spinner, just as covering its page does.
  window.hide();
  EXPECT_FALSE(spinner.turning());
  window.show();
  EXPECT_TRUE(spinner.turning());

  spinner.setSpinning(false);
  EXPECT_FALSE(spinner.turning());
  pages.set_visible_child("data");
  pages.set_visible_child("loading");
  EXPECT_FALSE(spinner.turning()) << "shown again without being asked to turn";
}

// Counted in frames of the window's own clock: a tick callback of the test's keeps the clock
// running, so frames pass whether or not the spinner asks for them.
TEST(OnScreenSpinner, AdvancesOnFramesOnlyWhileShownAndSpinning) {
  ASSERT_TRUE(testing::initGtkForTests());
  SpinnerPage page;
  auto& [window, pages, data, spinner] = page;
  spinner.setSpinning(true);
  window.show_all();
  pages.set_visible_child("loading");

  int frames = 0;
  // Returning true keeps the callback installed, so the clock ticks on every frame whatever the
  // spinner asks for.
  window.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
    ++frames;
    return true;
  });
  // Each call waits for `count` more ticks, blocking in the main loop between them.
  const auto letFramesPass = [&](int count) {
    const int until = frames + count;
    runUntil([&] { return frames >= until; });
  };

  letFramesPass(5);
  // At least 3 of 5 frames, which leaves slack for frames taken while the spinner starts.
  EXPECT_GE(spinner.framesTurned(), 3u) << "turns on the frames while shown";

  pages.set_visible_child("data");
  // One frame passes before the baseline is taken, so a frame already under way when the page
  // switched is not counted against the spinner.
  letFramesPass(1);
  const auto hidden = spinner.framesTurned();
  letFramesPass(10);
  EXPECT_EQ(spinner.framesTurned(), hidden) << "no frame of its own while its page is not shown";

  pages.set_visible_child("loading");
  letFramesPass(5);
  EXPECT_GT(spinner.framesTurned(), hidden) << "turns again when shown";

  spinner.setSpinning(false);
  letFramesPass(1);
  const auto stopped = spinner.framesTurned();
  letFramesPass(10);
  EXPECT_EQ(spinner.framesTurned(), stopped) << "no frame of its own while stopped";
}

// Paints a ring in the theme's colour for spinners while it spins, nothing when stopped, at
// the stock spinner's size unless asked for another.
TEST(OnScreenSpinner, PaintsInTheThemeColourOnlyWhileSpinning) {
  ASSERT_TRUE(testing::initGtkForTests());
  // For each brightness, the theme's CSS is installed for the whole screen and removed at the end
  // of the iteration, so the next case starts clean.
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    const AppTheme theme = buildAppTheme(brightness);
    auto css = Gtk::CssProvider::create();
    css->load_from_data(buildThemeCss(theme));
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    {
      // The widgets live in an inner block, so they are destroyed before the provider is removed.
      Gtk::Window window;
      Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL, 8);
      OnScreenSpinner small;
      OnScreenSpinner large;
      // Start alignment keeps the small spinner at its natural 16 px height instead of stretching
      // to the row height set by the 32 px spinner.
      small.set_valign(Gtk::ALIGN_START);
      large.set_size_request(32, 32);
      box.pack_start(small, Gtk::PACK_SHRINK);
      box.pack_start(large, Gtk::PACK_SHRINK);
      box.set_border_width(8);
      window.add(box);
      window.show_all();
      settle();
      EXPECT_EQ(small.get_allocated_width(), 16);
      EXPECT_EQ(small.get_allocated_height(), 16);
      EXPECT_EQ(large.get_allocated_width(), 32);

      const Color primary = theme.scheme.primary;
      auto image = paint(window);
      // Pixel (1, 1) lies in the box's 8 px border, so it is the window background.
      const Color background = pixelAt(image, 1, 1);
      // If the primary colour were within tolerance of the background, the pixel counts below
      // would prove nothing.
      ASSERT_FALSE(near(background, primary, 24));
      for (OnScreenSpinner* spinner : {&small, &large}) {
        const int area = spinner->get_allocated_width() * spinner->get_allocated_height();
        // A tolerance of 2 on every pixel of the area means nothing at all was painted.
        EXPECT_EQ(pixelsNear(image, window, *spinner, background, 2), area) << "stopped: nothing painted";
      }

      small.setSpinning(true);
      large.setSpinning(true);
      image = paint(window);
      for (OnScreenSpinner* spinner : {&small, &large}) {
        const int area = spinner->get_allocated_width() * spinner->get_allocated_height();
        // More than 1/40 of the area in the primary colour shows an arc. For the 16 by 16 spinner
        // that is over 6 of 256 pixels.
        EXPECT_GT(pixelsNear(image, window, *spinner, primary, 24), area / 40) << "an arc in the primary colour";
        // More than a quarter of the area still showing the background means the ring is hollow.
        EXPECT_GT(pixelsNear(image, window, *spinner, background, 2), area / 4) << "a ring, not a filled square";
      }

      small.setSpinning(false);
      large.setSpinning(false);
      image = paint(window);
      for (OnScreenSpinner* spinner : {&small, &large}) {
        const int area = spinner->get_allocated_width() * spinner->get_allocated_height();
        EXPECT_EQ(pixelsNear(image, window, *spinner, background, 2), area) << "stopped again: cleared";
      }
    }
    Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css);
  }
}

TEST(OnScreenSpinner, IsReadOutAsAnAnimation) {
  ASSERT_TRUE(testing::initGtkForTests());
  OnScreenSpinner spinner;
  auto accessible = spinner.get_accessible();
  ASSERT_TRUE(accessible);
  EXPECT_EQ(accessible->get_role(), Atk::ROLE_ANIMATION);
  EXPECT_EQ(accessible->get_name(), "Spinner");
}

}  // namespace
}  // namespace kelvara
