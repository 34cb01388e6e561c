#pragma once

#include <gdkmm/pixbuf.h>
#include <atk/atk.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/color.h"
#include "app/core/ui/dialog_host.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/modal_layers.h"
#include "app/core/ui/navigator.h"
#include "app/core/ui/prompter.h"
#include "app/core/ui/screen_context.h"
#include "app/core/ui/sheet_host.h"
#include "tests/support/timer_engine_fixture.h"

namespace kelvara::engine {
class View;
}

namespace kelvara::testing {

// A task started without waiting for it: a test drives the screen meanwhile and reads the
// outcome once done() holds.
template <typename T>
class PendingTask {
 public:
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
  };
  explicit PendingTask(std::shared_ptr<State> state) : _state(std::move(state)) {}
  bool done() const { return _state->done; }
  // The value; rethrows the task's failure.
  const T& value() const {
    if (_state->error) std::rethrow_exception(_state->error);
    if (!_state->value) throw std::logic_error("the task has not finished");
    return *_state->value;
  }

 private:
  std::shared_ptr<State> _state;
};

template <typename T>
PendingTask<T> startTask(Task<T> task) {
  using State = typename PendingTask<T>::State;
  auto state = std::make_shared<State>();
  auto body = [](Task<T> task, std::shared_ptr<State> state) -> Task<void> {
    try {
      state->value.emplace(co_await std::move(task));
    } catch (...) {
      state->error = std::current_exception();
    }
    state->done = true;
  };
  detach(body(std::move(task), state), "screen test task");
  return PendingTask<T>(state);
}

// Screens in a real window under the test display: a temporary database with the fake clock
// (TimerEngineTest), a shown 360 × 700 window holding the engine's view with a navigator as its
// root and the message bar on its overlay, a ScreenContext over them (with its sheets, dialogs
// and prompts), the program's light theme over Adwaita, animations off. Widgets are found by
// name or label, keys go through gtk_main_do_event, screenshots go to build/test/screenshots/.
// closeApp() reaches a recording window manager instead of ending the run.
class ScreenTest : public TimerEngineTest {
 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 700;

  ScreenTest();
  ~ScreenTest() override;
  // Takes the mounted page off while the test's own widgets are still alive.
  void TearDown() override;

  Gtk::Window& window() { return *_window; }
  Gtk::Overlay& overlay() { return *_overlay; }
  engine::View& view() { return *_view; }
  ScreenContext& context() { return *_context; }
  Navigator& navigator() { return *_navigator; }
  MessageBar& messageBar() { return *_messageBar; }
  ModalLayers& layers() { return _context->modalLayers(); }
  SheetHost& sheets() { return _context->sheets(); }
  DialogHost& dialogs() { return _context->dialogs(); }
  Prompter& prompter() { return _context->prompter(); }
  // How often closeApp() asked the window manager to destroy the window.
  int closeRequests() const;

  // restart() with a new ScreenContext over the new container (for a test that changes
  // `account` first). Nothing may be mounted or pushed yet.
  void restartScreens();
  // Puts `page` (owned by the caller) as the navigator's base, under pushed pages and layers.
  void mount(Gtk::Widget& page);
  void unmount();

  // Runs what is pending on the main loop without waiting.
  void pump();
  // Runs the main loop until `condition` holds; false after a generous limit.
  bool waitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Runs `task` to its end on the main loop (the window keeps working meanwhile).
  template <typename T>
  T run(Task<T> task) {
    return await(std::move(task));
  }

  // The first widget (depth first, modal layers included) with that name or visible text.
  Gtk::Widget* findByName(const std::string& name);
  template <typename W>
  W* find(const std::string& name) {
    return dynamic_cast<W*>(findByName(name));
  }
  Gtk::Button* findButton(const std::string& label);
  Gtk::Label* findLabel(const std::string& text);
  // Every widget below `root` for which `match` holds, depth first.
  static std::vector<Gtk::Widget*> collect(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match);

  // Gives `widget` the keyboard focus as a focused window would (focus-out to the old one).
  void focus(Gtk::Widget& widget);
  // A key press and release through the window, as the display would deliver them.
  void pressKey(guint keyval, guint modifiers = 0);
  // Types `text` into the focused widget through its input method, character by character.
  void typeText(const std::string& text);
  // Clicks (button 1 press and release) at the centre of `widget`, once it is on screen.
  void click(Gtk::Widget& widget);
  // Moves the pointer onto `widget`, once it is on screen.
  void hover(Gtk::Widget& widget);
  // Presses the button with that label in the top prompt or dialog.
  void answerPrompt(const std::string& label);

  // Runs the main loop until the next frame has been laid out and painted.
  void paintFrame();
  // The part of `widget` a person sees, in window coordinates: its area cut to each scrolled
  // window around it and to the window; empty when it is out of sight.
  Gdk::Rectangle visibleArea(Gtk::Widget& widget);
  // Whether a person sees all of `widget`.
  bool inSight(Gtk::Widget& widget);

  // The window as painted now, also written to screenshots/<name>.png.
  Glib::RefPtr<Gdk::Pixbuf> screenshot(const std::string& name);
  static Color pixel(const Glib::RefPtr<Gdk::Pixbuf>& image, int x, int y);
  // Whether some pixel inside the widget's area of the screenshot is near `color`.
  bool areaHasColor(const Glib::RefPtr<Gdk::Pixbuf>& image, Gtk::Widget& widget, Color color, int tolerance = 24);

  // A sheet's content is held whole: it was given exactly the height it asks for at the width
  // it was given (no empty strip under it), and the scroller around it has nothing to scroll.
  static bool heldWhole(Gtk::Widget& content);
  // Whether an accessibility client reading `accessible` now hears `state` ("defunct", "modal").
  static bool accessibleHasState(AtkObject* accessible, AtkStateType state);

  // Speaks `locale` ("en", "zh") from now on, the settings saved.
  void useLanguage(const std::string& locale);
  // Every insert into the todo table fails from now on, as a full disk would.
  void failTaskInserts();
  // The theme's primary colour.
  static Color primaryColor();
  // How many warnings and criticals the object system logged since the test began (a widget
  // used after it was freed shows up there, not as a crash).
  int objectWarnings() const { return _objectWarnings; }

 private:
  struct RecordingWindowManager;

  std::unique_ptr<Gtk::Window> _window;
  engine::View* _view = nullptr;
  Gtk::Overlay* _overlay = nullptr;  // the view's widget
  Glib::RefPtr<Gtk::CssProvider> _theme;
  std::shared_ptr<RecordingWindowManager> _windowManager;
  int _objectWarnings = 0;
  unsigned _objectLogHandler = 0;
  std::unique_ptr<Navigator> _navigator;
  std::unique_ptr<MessageBar> _messageBar;
  std::unique_ptr<ScreenContext> _context;
  std::unique_ptr<Gtk::Box> _emptyBase;  // the base while no page is mounted
};

}  // namespace kelvara::testing
