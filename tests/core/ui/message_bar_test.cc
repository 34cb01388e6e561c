/*
 * Drives a MessageBar with a fake clock inside a real window. It checks that the bar reports being
 * mounted only once its widget is in a shown window, and that each message hides exactly when its
 * time runs out. It also checks that a newer message replaces the text and starts its own timer.
 */
#include "app/core/ui/message_bar.h"

#include <gtest/gtest.h>

#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "app/base/run_loop.h"
#include "app/core/tagged_title.h"
#include "tests/support/fake_time.h"
#include "tests/support/gtk_test_init.h"

namespace kelvara {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(MessageBar, ShowsOneLineOfRunsForItsTimeAndAnewerMessageRestartsIt) {
  ASSERT_TRUE(testing::initGtkForTests());
  testing::FakeTime time(testing::utcInstant(2026, 3, 1, 9));
  MessageBar bar(time);
  EXPECT_FALSE(bar.isMounted());
  Gtk::Window window;
  Gtk::Overlay overlay;
  Gtk::Label page("page");
  overlay.add(page);
  overlay.add_overlay(bar.widget());
  window.add(overlay);
  window.show_all();
  EXPECT_TRUE(bar.isMounted());

  bar.showMessage(tagPrefixedTitleRuns({"work"}, "<b>Write & send</b>"), seconds(4));
  EXPECT_TRUE(bar.showing());
  EXPECT_EQ(bar.text(), "#work <b>Write & send</b>");  // shown as typed, never as markup
  // At 3999 ms the message still shows; the last millisecond reaches the full 4 s and hides it.
  time.advance(milliseconds(3999));
  EXPECT_TRUE(bar.showing());
  time.advance(milliseconds(1));
  EXPECT_FALSE(bar.showing());

  bar.showText("first", seconds(4));
  time.advance(seconds(3));
  // The second message comes at 3 s, so it runs until 7 s. At 6 s the first message's 4 s have
  // passed, yet the bar still shows the second, and at 7 s it goes.
  bar.showText("second", seconds(4));
  time.advance(seconds(3));
  EXPECT_TRUE(bar.showing());
  EXPECT_EQ(bar.text(), "second");
  time.advance(seconds(1));
  EXPECT_FALSE(bar.showing());
}

}  // namespace
}  // namespace kelvara
