#pragma once
// The display's real pointer and keyboard, driven through XTest: events that go through the X
// server and GTK's whole event path (grabs, parents, scrolled windows, focus), as a person's do.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Gtk {
class Widget;
}

namespace kelvara::testing {

class RealInput {
 public:
  // `pump` lets the program take the events the last action caused (ScreenTest::pump).
  explicit RealInput(std::function<void()> pump);
  ~RealInput();  // releases every button and moves the pointer to the corner

  // False on a display without the XTest extension (the test should skip).
  static bool available();

  // The centre of `widget`, or a point inside it (`fx`, `fy` as fractions of its size), in
  // screen coordinates.
  static std::pair<int, int> pointIn(Gtk::Widget& widget, double fx = 0.5, double fy = 0.5);

  void moveTo(int x, int y);
  // Moves in small steps, as a hand does, so every widget on the way sees the pointer.
  void glide(int fromX, int fromY, int toX, int toY);
  void button(bool pressed, unsigned int number = 1);
  void clickAt(int x, int y, unsigned int number = 1);
  void click(Gtk::Widget& widget, double fx = 0.5, double fy = 0.5);
  // Wheel notches at the pointer: positive scrolls down, negative up.
  void wheel(int notches);
  // One key by its keysym name ("Tab", "Return", "space", "a"), with Shift or Control held.
  void key(const std::string& keysymName, bool shift = false, bool control = false);
  // Several keys by keysym name, all sent before the program takes the first of them (keys a
  // quick hand has queued).
  void keysAtOnce(const std::vector<std::string>& keysymNames);
  // Types ASCII text key by key.
  void type(const std::string& text);

 private:
  void flush();
  void sendKey(const std::string& keysymName, bool shift, bool control);
  std::function<void()> _pump;
  // The X window of the toplevel last clicked, which takes the keys as a window manager's
  // click-to-focus would have it (0: none yet).
  unsigned long _keyWindow = 0;
};

}  // namespace kelvara::testing
