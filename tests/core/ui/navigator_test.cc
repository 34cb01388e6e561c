#include "app/core/ui/navigator.h"

#include <gtest/gtest.h>

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/base/run_loop.h"
#include "tests/support/gtk_test_init.h"

namespace kelvara {
namespace {

// The back button in the header of the page showing now.
Gtk::Button* visibleBackButton(Navigator& navigator) {
  auto* frame = dynamic_cast<Gtk::Container*>(navigator.widget().get_visible_child());
  if (!frame) return nullptr;
  auto* header = dynamic_cast<Gtk::Container*>(frame->get_children().front());
  return header ? dynamic_cast<Gtk::Button*>(header->get_children().front()) : nullptr;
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
  navigator.push(std::move(first), "Settings", [&] { popped.push_back("settings"); });
  navigator.push(std::make_unique<Gtk::Label>("about"), "About", [&] { popped.push_back("about"); });
  drainMainLoop();
  ASSERT_EQ(navigator.depth(), 2u);

  Gtk::Button* back = visibleBackButton(navigator);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->get_accessible()->get_name(), "Back");
  back->clicked();
  EXPECT_EQ(navigator.depth(), 1u);
  EXPECT_EQ(navigator.topPage(), firstRaw);
  EXPECT_EQ(popped, std::vector<std::string>{"about"});

  EXPECT_TRUE(navigator.pop());
  EXPECT_EQ(navigator.depth(), 0u);
  EXPECT_EQ(navigator.widget().get_visible_child(), &base);
  EXPECT_FALSE(navigator.pop());  // the base stays
  EXPECT_EQ((std::vector<std::string>{"about", "settings"}), popped);
}

TEST(Navigator, PagesLeftOnTheStackAreReleasedWithIt) {
  ASSERT_TRUE(testing::initGtkForTests());
  int popped = 0;
  {
    Navigator navigator;
    Gtk::Label base("shell");
    navigator.setBase(base);
    navigator.push(std::make_unique<Gtk::Label>("one"), {}, [&] { ++popped; });
    navigator.setBackLabel("返回");
    EXPECT_EQ(visibleBackButton(navigator)->get_tooltip_text(), "返回");
  }
  EXPECT_EQ(popped, 1);
}

}  // namespace
}  // namespace kelvara
