#pragma once

#include <gdk/gdk.h>

namespace Gtk {
class Widget;
}

namespace kelvara {

// Whether a button press or release inside `area` fell on a control of its own below it (a
// field, a button, a switch, a slider: anything that takes the keyboard focus or clicks), so
// that a handler of `area` itself leaves it to that control.
bool pressFellOnControl(const GdkEventButton& event, Gtk::Widget& area);

// The mouse wheel over `control` (a slider, a drop-down, a spin button in a scrolled page)
// scrolls the page until the control has the keyboard focus (clicked or tabbed to); from then
// on the control takes it, as it does by itself.
void passWheelUntilFocused(Gtk::Widget& control);

}  // namespace kelvara
