/*
 * Checks that each PaintedIcon widget requests a square of its side and, once allocated in an
 * offscreen window, draws its symbol's colour at a known point given as fractions of its size.
 * pixelOf renders the widget into an image the size of its allocation and reads one pixel back.
 */
#include "app/core/painted_icon.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/offscreenwindow.h>

#include <cairomm/surface.h>

#include "app/base/run_loop.h"
#include "tests/support/gtk_test_init.h"

namespace kelvara {
namespace {

// The pixel of a widget drawn into an image of its allocation, straight alpha ARGB.
uint32_t pixelOf(Gtk::Widget& widget, int x, int y) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, widget.get_allocated_width(),
                                             widget.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  surface->flush();
  // Row y begins y * stride bytes into the data; each pixel is one native 32-bit ARGB word.
  return reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride())[x];
}

TEST(PaintedIconWidget, AsksForItsSizeAndPaintsItsSymbol) {
  ASSERT_TRUE(kelvara::testing::initGtkForTests());
  struct Case {
    std::unique_ptr<PaintedIcon> icon;
    int side;
    double px, py;
    uint32_t colour;
  };
  Case cases[] = {
      {std::make_unique<TomatoIcon>(24), 24, 0.5, 0.75, 0xFFE5483B},
      {std::make_unique<PotatoIcon>(32), 32, 0.5, 0.72, 0xFFD9A463},
      {std::make_unique<BasketIcon>(), 24, 0.41, 0.7, 0xFFD6A24A},
      {std::make_unique<CupIcon>(), 28, 0.42, 0.75, 0xFF5E3A20},
      {std::make_unique<TomatoIcon>(10.5), 11, 0.5, 0.75, 0xFFE5483B},
  };
  for (auto& c : cases) {
    int width = 0, height = 0;
    c.icon->get_size_request(width, height);
    EXPECT_EQ(width, c.side);
    EXPECT_EQ(height, c.side);

    Gtk::OffscreenWindow window;
    window.add(*c.icon);
    window.show_all();
    // Runs pending work so the window allocates the icon before its size is checked.
    drainMainLoop();
    ASSERT_EQ(c.icon->get_allocated_width(), c.side);
    // Fractions scale by the icon's size(): 0.5 and 0.75 of 24 give pixel (12, 18).
    const uint32_t pixel = pixelOf(*c.icon, static_cast<int>(c.px * c.icon->size()),
                                   static_cast<int>(c.py * c.icon->size()));
    // The pixel must be fully opaque; of the colour, only red is compared, within 24.
    EXPECT_EQ(pixel >> 24, 0xFFu) << std::hex << pixel;
    const int red = (pixel >> 16) & 0xFF;
    EXPECT_NEAR(red, static_cast<int>((c.colour >> 16) & 0xFF), 24) << std::hex << pixel;
    // Detaches the icon before the window is destroyed at the end of the iteration, since the
    // case's unique_ptr still owns it.
    window.remove();
  }
}

}  // namespace
}  // namespace kelvara
