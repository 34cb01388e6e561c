/*
 * Tests the window-manager plugin on an X display with no window manager, with the plugin
 * registered into a view placed inside a fresh GTK toplevel. SetUp ties a weak pointer to the
 * window so tests can see it destroyed, requires the WindowManager interface and records its
 * events. TearDown drops the listener, destroys the window if it still exists and drains pending
 * events. The tests cover sizing, centring, titling, showing after hide or minimise, return inside
 * the work area, always-on-top, close prevention, focus events and calls after destroy.
 */
#include "plugins/window_manager/window_manager_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "engine/view.h"
#include "plugins/screen/screen_plugin.h"
#include "tests/support/plugin_test_env.h"
#include "tests/support/plugin_x11.h"

namespace kelvara::plugins {
namespace {

using engine::WindowEvent;
using kelvara::testing::isViewableOnServer;
using kelvara::testing::waitFor;

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelvara::testing::ensureGtk();
    _window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // GObject sets _window to null when the widget is finalised, which the close and destroy tests
    // wait on and TearDown checks before destroying.
    g_object_add_weak_pointer(G_OBJECT(_window), reinterpret_cast<gpointer*>(&_window));
    _view = &engine::View::create({});
    gtk_widget_show(_view->widget());
    gtk_container_add(GTK_CONTAINER(_window), _view->widget());
    auto registrar = _view->registry().registrarForPlugin("window_manager");
    registerWindowManagerPlugin(*registrar);
    // The interface is obtained through the registry after registration, the same way the
    // application would reach it.
    _wm = _view->registry().require<engine::WindowManager>();
    _listening = _wm->listen([this](WindowEvent e) { _events.push_back(e); });
  }
  void TearDown() override {
    _listening.reset();
    if (_window) gtk_widget_destroy(_window);
    kelvara::testing::drainPending();
  }
  GtkWindow* window() const { return GTK_WINDOW(_window); }
  // Asks the X server whether the window is viewable, so this follows the real mapping and not
  // GTK's own visibility flag.
  bool viewable() const { return _window && isViewableOnServer(window()); }
  std::pair<int, int> size() const {
    int w = 0;
    int h = 0;
    gtk_window_get_size(window(), &w, &h);
    return {w, h};
  }

  GtkWidget* _window = nullptr;
  engine::View* _view = nullptr;
  std::shared_ptr<engine::WindowManager> _wm;
  engine::Connection _listening;
  std::vector<WindowEvent> _events;
};

TEST_F(WindowManagerTest, SizesCentresAndTitlesTheWindowBeforeShowingIt) {
  // Size, minimum, centring and title are all set before show, so the window maps with them.
  _wm->ensureInitialized();
  _wm->setSize({360, 700});
  _wm->setMinimumSize({300, 500});
  _wm->center();
  _wm->setTitle("凯瓦拉");
  EXPECT_FALSE(_wm->isVisible());
  _wm->show();
  ASSERT_TRUE(waitFor([&] { return viewable(); }));
  EXPECT_TRUE(_wm->isVisible());
  EXPECT_STREQ(gtk_window_get_title(window()), "凯瓦拉");

  const engine::Rect area = displayForWindow(window()).workArea;
  // Centred in the work area: for a work area at 0,0 of 1920x1080 this gives (1920-360)/2 = 780
  // and (1080-700)/2 = 190.
  const std::pair<int, int> centred{area.x + (area.width - 360) / 2, area.y + (area.height - 700) / 2};
  auto position = [&] {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window(), &x, &y);
    return std::pair<int, int>{x, y};
  };
  EXPECT_TRUE(waitFor([&] { return size() == std::pair<int, int>{360, 700} && position() == centred; }))
      << size().first << "x" << size().second << " at " << position().first << "," << position().second;

  _wm->setSize({100, 100});  // below the minimum
  // The request is raised to the 300x500 minimum set earlier.
  EXPECT_TRUE(waitFor([&] { return size() == std::pair<int, int>{300, 500}; }))
      << size().first << "x" << size().second;
}

TEST_F(WindowManagerTest, ShowBringsBackAHiddenOrMinimisedWindow) {
  _wm->show();
  ASSERT_TRUE(waitFor([&] { return viewable(); }));

  _wm->hide();
  EXPECT_FALSE(_wm->isVisible());
  ASSERT_TRUE(waitFor([&] { return !viewable(); }));
  _wm->show();
  EXPECT_TRUE(_wm->isVisible());
  ASSERT_TRUE(waitFor([&] { return viewable(); }));

  kelvara::testing::minimiseLikeAWindowManager(window());
  EXPECT_FALSE(_wm->isVisible());  // minimised counts as hidden
  _wm->show();
  EXPECT_TRUE(waitFor([&] { return viewable() && _wm->isVisible(); }));
}

// A window left partly off its monitor (or on one that has gone since) comes back whole
// inside the work area nearest to where it was, at its size.
TEST_F(WindowManagerTest, ShowBringsAHiddenWindowBackInsideTheWorkArea) {
  _wm->setSize({360, 500});
  _wm->show();
  ASSERT_TRUE(waitFor([&] { return viewable(); }));
  const engine::Rect area = displayForWindow(window()).workArea;
  // No window manager on this display: the window goes exactly where it is asked.
  gtk_window_move(window(), area.x + area.width - 100, area.y + area.height - 50);
  auto position = [&] {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window(), &x, &y);
    return std::pair<int, int>{x, y};
  };
  ASSERT_TRUE(waitFor([&] { return position().first == area.x + area.width - 100; }));

  _wm->hide();
  ASSERT_TRUE(waitFor([&] { return !viewable(); }));
  _wm->show();
  ASSERT_TRUE(waitFor([&] { return viewable(); }));
  // The window is brought back so its right and bottom edges meet the work area's while it keeps
  // 360x500: from 1820,1030 on a 1920x1080 area at 0,0 it returns to 1560,580.
  const std::pair<int, int> inside{area.x + area.width - 360, area.y + area.height - 500};
  EXPECT_TRUE(waitFor([&] { return position() == inside && size() == std::pair<int, int>{360, 500}; }))
      << size().first << "x" << size().second << " at " << position().first << "," << position().second;
}

TEST_F(WindowManagerTest, AlwaysOnTopIsAskedOfTheWindowManager) {
  auto above = [&] {
    // Reads the window's _NET_WM_STATE atoms from the X server.
    auto state = kelvara::testing::netWmState(window());
    return std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE") != state.end();
  };
  for (bool onTop : {true, false}) {
    _wm->setAlwaysOnTop(onTop);  // while hidden GDK writes the state the window maps with
    _wm->show();
    ASSERT_TRUE(waitFor([&] { return viewable(); }));
    EXPECT_EQ(above(), onTop);
    _wm->hide();
    ASSERT_TRUE(waitFor([&] { return !viewable(); }));
  }
}

TEST_F(WindowManagerTest, PreventCloseTurnsClosingIntoACloseEvent) {
  _wm->show();
  ASSERT_TRUE(waitFor([&] { return viewable(); }));
  _wm->setPreventClose(true);
  // With prevent-close on, a close request leaves the window alive and visible and only emits a
  // close event.
  gtk_window_close(window());
  ASSERT_TRUE(waitFor([&] { return !_events.empty(); }));
  EXPECT_EQ(_events.back(), WindowEvent::close);
  EXPECT_NE(_window, nullptr);
  EXPECT_TRUE(_wm->isVisible());

  _events.clear();
  _wm->setPreventClose(false);
  gtk_window_close(window());
  // With prevention off, the window is destroyed and the weak pointer clears, yet exactly one
  // close event is still sent.
  ASSERT_TRUE(waitFor([&] { return _window == nullptr; }));
  EXPECT_EQ(_events, std::vector<WindowEvent>{WindowEvent::close});
}

TEST_F(WindowManagerTest, FocusAndBlurFollowTheActiveWindow) {
  _wm->show();
  // Waits for the window to become active before expecting the focus event it causes.
  ASSERT_TRUE(waitFor([&] { return gtk_window_is_active(window()); }));
  ASSERT_TRUE(waitFor([&] { return !_events.empty(); }));
  EXPECT_EQ(_events.back(), WindowEvent::focus);

  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  gtk_window_present(GTK_WINDOW(other));
  // Presenting another toplevel takes the activation away, which must reach the listener as blur.
  EXPECT_TRUE(waitFor([&] { return _events.back() == WindowEvent::blur; }));
  gtk_widget_destroy(other);
}

TEST_F(WindowManagerTest, DestroyEndsTheWindowAndLaterCallsRaise) {
  _wm->show();
  _wm->destroy();
  // Destroy ends the window within the call, as the weak pointer is already null when it returns.
  EXPECT_EQ(_window, nullptr);
  // After destroy, calls on the window manager throw runtime_error instead of acting on a missing
  // window.
  EXPECT_THROW(_wm->isVisible(), std::runtime_error);
  EXPECT_THROW(_wm->show(), std::runtime_error);
}

}  // namespace
}  // namespace kelvara::plugins
