/*
 * Drives the themed program with real pointer and keyboard events and checks, pixel by pixel, that
 * the light and dark themes draw a visible keyboard focus ring on prompt buttons and a tooltip
 * card painted to its corners. ThemeOverride puts the generated theme CSS on the screen for one
 * loop iteration and takes it off again when that iteration ends. ThemePixelsTest mounts a page
 * holding one button with a tooltip, skips when XTest is absent, and creates a RealInput that
 * pumps GTK between its steps. Sampled pixels are compared with the theme's colours through
 * near(). The focus ring is read from a window screenshot, while the tooltip window is drawn on
 * its own through painted().
 */
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/core/app_theme.h"
#include "app/core/theme_css.h"
#include "app/core/ui/prompter.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/real_input/real_input_window.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

// The program's theme of one brightness over the fixture's light one, while it lives.
class ThemeOverride {
 public:
  // Priority APPLICATION + 2 makes these rules outrank providers added at the application priority
  // or one step above it, whatever order they were added in.
  explicit ThemeOverride(Brightness brightness) : theme(buildAppTheme(brightness)), _css(Gtk::CssProvider::create()) {
    _css->load_from_data(buildThemeCss(theme));
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), _css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
  }
  // Taking the provider off the default screen brings back the styling in force before, so the
  // next loop iteration starts from a known theme.
  ~ThemeOverride() { Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), _css); }
  // Not copyable: a copy would share the provider and take it off the screen a second time when
  // destroyed.
  ThemeOverride(const ThemeOverride&) = delete;
  ThemeOverride& operator=(const ThemeOverride&) = delete;

  // The colours the CSS was built from; the tests read their expected pixel colours from here.
  const AppTheme theme;

 private:
  Glib::RefPtr<Gtk::CssProvider> _css;
};

// True only when every colour channel is within the tolerance, and alpha is ignored. For example,
// (100, 100, 100) against (130, 90, 141) differs by 30, 10 and 41, so with the default tolerance
// of 40 it is false.
bool near(Color a, Color b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

const char* nameOf(Brightness brightness) { return brightness == Brightness::dark ? "dark" : "light"; }

class ThemePixelsTest : public ScreenTest {
 protected:
  // The page is shown and mounted before the XTest check, so a skipped test still tears down a
  // mounted page. The RealInput callback pumps the fixture's loop, so GTK handles each synthetic
  // event before the next step.
  void SetUp() override {
    page.pack_start(withTooltip, Gtk::PACK_SHRINK);
    withTooltip.set_tooltip_text("Settings");
    page.show_all();
    mount(page);
    if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
    ASSERT_TRUE(placeForRealInput(*this));
    input = std::make_unique<RealInput>([this] { pump(); });
  }
  void TearDown() override {
    // RealInput is released before the base teardown unmounts the page it acts on.
    input.reset();
    ScreenTest::TearDown();
  }

  // The tooltip window on screen, if any.
  static Gtk::Window* shownTooltip() {
    // The type-name test finds GTK's tooltip window among the toplevels. Only a mapped one counts,
    // so a tooltip window that has been hidden is not returned.
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
      if (std::string(G_OBJECT_TYPE_NAME(window->gobj())) == "GtkTooltipWindow" && window->get_mapped()) return window;
    return nullptr;
  }
  // `window` as it paints itself; what it leaves unpainted reads black.
  static Glib::RefPtr<Gdk::Pixbuf> painted(Gtk::Window& window) {
    // Drawing into an off-screen ARGB32 surface the size of the window captures only what the
    // window paints, not what lies behind it on the display.
    const int width = window.get_allocated_width(), height = window.get_allocated_height();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(GTK_WIDGET(window.gobj()), cr);
    cairo_destroy(cr);
    // The pixbuf takes its own copy of the surface's pixels, so the surface can be destroyed
    // straight after.
    auto image = Glib::wrap(gdk_pixbuf_get_from_surface(surface, 0, 0, width, height));
    cairo_surface_destroy(surface);
    return image;
  }

  // A vertical box; the tooltip button is packed at its start and shrinks to its natural size,
  // which leaves free page area to start a hover from.
  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button withTooltip{"Hover me"};
  // Null until SetUp has found XTest, so TearDown resets it only when it was created.
  std::unique_ptr<RealInput> input;
};

// Tab reaches a filled and an error-coloured button of a prompt, and each shows a ring in the
// text colour just outside its edge: clear of its fill and of the card, in both themes.
TEST_F(ThemePixelsTest, TabShowsARingAroundFilledAndErrorButtonsInBothThemes) {
  struct Case {
    Brightness brightness;
    PromptButtonStyle style;
    const char* label;
  };
  // Four cases: each of the two styles under each of the two brightnesses.
  for (const Case c : {Case{Brightness::light, PromptButtonStyle::filled, "Start next pomodoro"},
                       Case{Brightness::dark, PromptButtonStyle::filled, "Start next pomodoro"},
                       Case{Brightness::light, PromptButtonStyle::error, "Discard"},
                       Case{Brightness::dark, PromptButtonStyle::error, "Discard"}}) {
    SCOPED_TRACE(std::string(nameOf(c.brightness)) + " " + c.label);
    // Lives for one iteration only, so each case paints under its own theme alone.
    ThemeOverride theme(c.brightness);
    // The prompt has "Later" and the button under test; the returned task is kept so the end of
    // the iteration can wait for the prompt to be answered.
    auto answered = startTask(prompter().ask(
        Prompt{"Break over", "Ready for the next pomodoro?", {PromptButton{"Later"}, PromptButton{c.label, c.style}}}));
    Gtk::Button* button = nullptr;
    // A height of 1 or less means the button has not been allocated yet, so its position and focus
    // could not be checked.
    ASSERT_TRUE(waitUntil([&] {
      button = findButton(c.label);
      return button && button->get_mapped() && button->get_allocated_height() > 1;
    }));
    paintFrame();
    input->click(*findLabel("Ready for the next pomodoro?"));  // beside the buttons: the keys come here
    // At most four Tab presses, stopping as soon as the button holds focus. The wait after each
    // press gives the focus change time to land before the loop checks again.
    for (int presses = 0; presses < 4 && window().get_focus() != button; ++presses) {
      input->key("Tab");
      waitUntil([&] { return window().get_focus() != nullptr; });
    }
    ASSERT_EQ(window().get_focus(), button);
    // A fresh frame after the focus change, so the screenshot shows the ring and not the frame
    // painted before it.
    paintFrame();
    const auto image = screenshot(std::string("focus_ring_") + nameOf(c.brightness) + "_" +
                                  (c.style == PromptButtonStyle::filled ? "filled" : "error"));
    int x = 0, y = 0;
    // The button's top-left corner in window coordinates, which is how the screenshot is
    // addressed.
    ASSERT_TRUE(button->translate_coordinates(window(), 0, 0, x, y));
    const int centre = x + button->get_allocated_width() / 2;
    const Color ring = theme.theme.scheme.onSurface;
    // Both rows are the third pixel outside the button. For y = 100 and a height of 36, the rows
    // read are 97 above the button and 138 below it, since 136 is the first row past it.
    for (const int row : {y - 3, y + button->get_allocated_height() + 2}) {
      EXPECT_TRUE(near(pixel(image, centre, row), ring))
          << "row " << row << " is " << pixel(image, centre, row).toCss() << ", not the ring's " << ring.toCss();
    }
    // An error button is checked against the surface colour and a filled one against primary. The
    // ring must differ from that fill by more than 60 in at least one channel.
    const Color fill = c.style == PromptButtonStyle::filled ? theme.theme.scheme.primary : theme.theme.scheme.surface;
    EXPECT_FALSE(near(ring, fill, 60)) << "the ring does not stand out from the fill";
    // Answering closes the prompt, so the next case starts without it; the wait makes sure the ask
    // task has finished.
    answerPrompt(c.label);
    ASSERT_TRUE(waitUntil([&] { return answered.done(); }));
  }
}

// A tooltip shown under the pointer is its own square card: the text colour as its fill to the
// corners, the surface colour as its text, in both themes.
TEST_F(ThemePixelsTest, ATooltipIsReadableAndPaintedToItsCornersInBothThemes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(nameOf(brightness));
    ThemeOverride theme(brightness);
    paintFrame();
    // A start point low in the page, away from the button. Gliding from there onto the button
    // gives GTK the pointer motion that enters it.
    const auto [fromX, fromY] = RealInput::pointIn(page, 0.5, 0.9);
    const auto [toX, toY] = RealInput::pointIn(withTooltip);
    // GTK shows a tooltip only after the pointer rests; on a loaded machine a hover can be missed
    // (the pointer's stop comes before the style change settles), so the pointer comes again.
    Gtk::Window* tooltip = nullptr;
    // As with the button, a height above 1 shows that the tooltip window has been laid out, not
    // just listed.
    const auto shown = [&] {
      tooltip = shownTooltip();
      return tooltip && tooltip->get_allocated_height() > 1;
    };
    bool appeared = false;
    // Up to three hovers. Each one moves to the start point, pauses 600 ms, glides onto the button
    // and then waits up to 8 s for the tooltip.
    for (int hover = 0; hover < 3 && !appeared; ++hover) {
      input->moveTo(fromX, fromY);
      // The predicate is never true, so this call is a plain 600 ms pause.
      waitUntil([] { return false; }, std::chrono::milliseconds(600));
      input->glide(fromX, fromY, toX, toY);
      appeared = waitUntil(shown, std::chrono::seconds(8));
    }
    ASSERT_TRUE(appeared);
    const auto image = painted(*tooltip);
    // Saved under KELVARA_SCREENSHOT_DIR when it is set, or else in the current directory, as
    // tooltip_light.png or tooltip_dark.png.
    image->save(std::string(getenv("KELVARA_SCREENSHOT_DIR") ? getenv("KELVARA_SCREENSHOT_DIR") : ".") +
                    "/tooltip_" + nameOf(brightness) + ".png",
                "png");
    const Color fill = theme.theme.scheme.onSurface;
    const int w = image->get_width(), h = image->get_height();
    // The four corners and a point 2 px in from the left edge at mid-height. The tight tolerance
    // of 8 fails on a rounded or unpainted corner.
    for (const auto& [px, py] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1},
                                 std::pair{2, h / 2}}) {
      EXPECT_TRUE(near(pixel(image, px, py), fill, 8))
          << "(" << px << ", " << py << ") is " << pixel(image, px, py).toCss() << ", not " << fill.toCss();
    }
    // Scans column by column for any pixel within 48 of the surface colour and stops at the first
    // one found; the glyphs are the only place that colour should appear.
    bool text = false;
    for (int px = 0; px < w && !text; ++px)
      for (int py = 0; py < h && !text; ++py) text = near(pixel(image, px, py), theme.theme.scheme.surface, 48);
    EXPECT_TRUE(text) << "no text in the surface colour";
    // Moving the pointer back off the button hides the tooltip, so the next brightness needs its
    // own hover to show it.
    input->glide(toX, toY, fromX, fromY);
    ASSERT_TRUE(waitUntil([&] { return shownTooltip() == nullptr; }));
  }
}

}  // namespace
}  // namespace kelvara::testing
