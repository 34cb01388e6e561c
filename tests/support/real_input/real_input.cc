/*
 * Drives the display's real pointer and keyboard through XTest. Each public action sends its
 * events, then flush() waits for the server and runs the pump, so the program has handled them
 * before the test's next step. click() remembers the clicked toplevel's X window, and sendKey()
 * gives that window the input focus before every key, in place of a window manager's
 * click-to-focus. The destructor releases buttons 1 to 3 and moves the pointer to the corner, so
 * no input stays held after a test.
 */
#include "tests/support/real_input/real_input.h"

// gtkmm before Xlib: Xlib's macros clash with gtkmm's names.
#include <gtkmm/container.h>
#include <gtkmm/widget.h>
#include <gdkmm/window.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdlib>

namespace kelvara::testing {
namespace {

Display* xdisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

void fakeKey(KeySym keysym, bool pressed) {
  const KeyCode code = XKeysymToKeycode(xdisplay(), keysym);
  // A keysym with no keycode in the current keymap is dropped, and nothing is sent.
  if (code != 0) XTestFakeKeyEvent(xdisplay(), code, pressed ? True : False, CurrentTime);
}

}  // namespace

RealInput::RealInput(std::function<void()> pump) : _pump(std::move(pump)) {}

RealInput::~RealInput() {
  // Buttons 1 to 3 are released whether or not they were pressed, so a test that stopped midway
  // leaves none held down.
  for (unsigned int number = 1; number <= 3; ++number) XTestFakeButtonEvent(xdisplay(), number, False, CurrentTime);
  // Screen -1 means the screen the pointer is on.
  XTestFakeMotionEvent(xdisplay(), -1, 0, 0, CurrentTime);
  flush();
}

bool RealInput::available() {
  int major = 0, minor = 0, event = 0, error = 0;
  // Only the extension's presence matters; the numbers filled in are thrown away.
  return XTestQueryExtension(xdisplay(), &event, &error, &major, &minor);
}

std::pair<int, int> RealInput::pointIn(Gtk::Widget& widget, double fx, double fy) {
  int x = 0, y = 0;
  // The screen origin of the toplevel's GdkWindow; the widget's offset inside the toplevel is
  // added to it below.
  widget.get_toplevel()->get_window()->get_origin(x, y);
  int wx = 0, wy = 0;
  // The fractions scale the allocation and are truncated. For example, fx 0.5 on a 101-pixel-wide
  // widget gives 50.
  widget.translate_coordinates(*widget.get_toplevel(), static_cast<int>(widget.get_allocated_width() * fx),
                               static_cast<int>(widget.get_allocated_height() * fy), wx, wy);
  return {x + wx, y + wy};
}

void RealInput::flush() {
  // XSync returns once the server has processed the faked events, so the pump finds them already
  // queued.
  XSync(xdisplay(), False);
  if (_pump) _pump();
}

void RealInput::moveTo(int x, int y) {
  XTestFakeMotionEvent(xdisplay(), -1, x, y, CurrentTime);
  flush();
}

void RealInput::glide(int fromX, int fromY, int toX, int toY) {
  // One step per 4 pixels along the longer axis, plus one. For example, moving from x 10 to x 50
  // takes 40 / 4 + 1 = 11 steps.
  const int steps = std::max(std::abs(toX - fromX), std::abs(toY - fromY)) / 4 + 1;
  // Integer division truncates each intermediate point, but i == steps always lands exactly on
  // (toX, toY).
  for (int i = 1; i <= steps; ++i) moveTo(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
}

void RealInput::button(bool pressed, unsigned int number) {
  XTestFakeButtonEvent(xdisplay(), number, pressed ? True : False, CurrentTime);
  flush();
}

void RealInput::clickAt(int x, int y, unsigned int number) {
  moveTo(x, y);
  button(true, number);
  button(false, number);
}

void RealInput::click(Gtk::Widget& widget, double fx, double fy) {
  const auto [x, y] = pointIn(widget, fx, fy);
  // Before the click: it may take the widget away (an OK button closing its sheet).
  if (auto window = widget.get_toplevel()->get_window()) _keyWindow = gdk_x11_window_get_xid(window->gobj());
  clickAt(x, y);
}

void RealInput::wheel(int notches) {
  // X sends the wheel as buttons 4 (up) and 5 (down).
  const unsigned int number = notches < 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    button(true, number);
    button(false, number);
  }
}

void RealInput::sendKey(const std::string& keysymName, bool shift, bool control) {
  const KeySym keysym = XStringToKeysym(keysymName.c_str());
  // An unknown keysym name is ignored, and no key is sent.
  if (keysym == NoSymbol) return;
  // With no window manager the keys go where the focus was last put, or under the pointer.
  if (_keyWindow != 0) XSetInputFocus(xdisplay(), _keyWindow, RevertToParent, CurrentTime);
  // Modifiers go down before the key and come up after it, in reverse order.
  if (shift) fakeKey(XK_Shift_L, true);
  if (control) fakeKey(XK_Control_L, true);
  fakeKey(keysym, true);
  fakeKey(keysym, false);
  if (control) fakeKey(XK_Control_L, false);
  if (shift) fakeKey(XK_Shift_L, false);
}

void RealInput::key(const std::string& keysymName, bool shift, bool control) {
  sendKey(keysymName, shift, control);
  flush();
}

void RealInput::keysAtOnce(const std::vector<std::string>& keysymNames) {
  // There is no flush between keys, so all of them are queued on the server before the pump runs
  // once.
  for (const std::string& name : keysymNames) sendKey(name, false, false);
  flush();
}

void RealInput::type(const std::string& text) {
  for (char c : text) {
    // An uppercase letter is sent as its lowercase keysym with Shift held. Every other character
    // is looked up as a keysym name of its own, except space, which is mapped to "space".
    const bool upper = c >= 'A' && c <= 'Z';
    std::string name(1, c);
    if (c == ' ') name = "space";
    if (upper) name = std::string(1, static_cast<char>(c - 'A' + 'a'));
    key(name, upper);
  }
}

}  // namespace kelvara::testing
