#pragma once
// A screen test's window placed for the real pointer and keyboard: away from the corner where
// the other screen tests put theirs, and raised, so the pointer and the keys meet only it.
#include <gtkmm/window.h>

#include "tests/support/screen_fixture.h"

namespace kelvara::testing {

inline constexpr int kRealInputWindowX = 1500;
inline constexpr int kRealInputWindowY = 200;

// False when the window never arrived there.
inline bool placeForRealInput(ScreenTest& test) {
  Gtk::Window& window = test.window();
  window.move(kRealInputWindowX, kRealInputWindowY);
  const bool placed = test.waitUntil([&] {
    int x = 0, y = 0;
    window.get_window()->get_origin(x, y);
    return x == kRealInputWindowX && y == kRealInputWindowY;
  });
  window.get_window()->raise();
  test.pump();
  return placed;
}

}  // namespace kelvara::testing
