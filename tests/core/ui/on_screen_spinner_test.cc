#include "app/core/ui/on_screen_spinner.h"

#include <gtest/gtest.h>

#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include "tests/support/gtk_test_init.h"

namespace kelvara {
namespace {

// An active spinner animates on the frame clock even in a stack page nobody sees; this one
// is active only while it wants to turn and is mapped.
TEST(OnScreenSpinner, TurnsOnlyWhileWantedAndOnScreen) {
  ASSERT_TRUE(testing::initGtkForTests());
  Gtk::Window window;
  Gtk::Stack pages;
  Gtk::Label data("data");
  OnScreenSpinner spinner;
  pages.add(spinner, "loading");
  pages.add(data, "data");
  window.add(pages);
  spinner.setSpinning(true);
  EXPECT_FALSE(spinner.property_active().get_value()) << "not on screen yet";

  window.show_all();
  pages.set_visible_child("loading");
  EXPECT_TRUE(spinner.get_mapped());
  EXPECT_TRUE(spinner.property_active().get_value());

  pages.set_visible_child("data");  // the loaded page: the spinner's page stays in the stack
  EXPECT_FALSE(spinner.get_mapped());
  EXPECT_FALSE(spinner.property_active().get_value());
  EXPECT_TRUE(spinner.spinning());

  pages.set_visible_child("loading");
  EXPECT_TRUE(spinner.property_active().get_value());
  window.hide();
  EXPECT_FALSE(spinner.property_active().get_value());
  window.show();
  EXPECT_TRUE(spinner.property_active().get_value());

  spinner.setSpinning(false);
  EXPECT_FALSE(spinner.property_active().get_value());
  pages.set_visible_child("data");
  pages.set_visible_child("loading");
  EXPECT_FALSE(spinner.property_active().get_value()) << "shown again without being asked to turn";
}

}  // namespace
}  // namespace kelvara
