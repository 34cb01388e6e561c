/*
 * A fixture for GTK screen tests. It builds one window that holds an engine view; the view's root
 * is a navigator with an empty base page, a message bar lies over it in the view's overlay, and a
 * ScreenContext is made over the test container. Helpers mount pages, find widgets, fake focus,
 * keys, clicks and hovers, and check what is drawn. Events are built by hand with send_event set
 * and handed straight to GTK, not through the X server. pump() then drains the main loop and syncs
 * with the display, three times over. TearDown unmounts the page and pops every route, and the
 * destructor takes the parts down in the reverse of the order they were built.
 */
#include "tests/support/screen_fixture.h"

#include <gdk/gdk.h>
#include <glib/gstdio.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>

#include <cstdlib>
#include <filesystem>

#include "app/base/run_loop.h"
#include "app/core/app_theme.h"
#include "app/data/local/database_provider.h"
#include "app/core/theme_css.h"
#include "engine/plugin_interfaces.h"
#include "engine/view.h"
#include "tests/support/gtk_test_init.h"

namespace kelvara::testing {

// A window manager that does nothing but count destroy() calls for closeRequests(). isVisible
// always answers true, and listen() returns an empty connection, so no window event ever reaches
// the view through it.
struct ScreenTest::RecordingWindowManager final : engine::WindowManager {
  int destroys = 0;
  void ensureInitialized() override {}
  void setSize(engine::Size) override {}
  void setMinimumSize(engine::Size) override {}
  void center() override {}
  void setTitle(const std::string&) override {}
  void show() override {}
  void hide() override {}
  bool isVisible() const override { return true; }
  void setAlwaysOnTop(bool) override {}
  void setPreventClose(bool) override {}
  void destroy() override { ++destroys; }
  engine::Connection listen(std::function<void(engine::WindowEvent)>) override { return {}; }
};

namespace {

// The text of a label, or a button's label property; any other widget has none.
std::string visibleText(Gtk::Widget& widget) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) return label->get_text();
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) return button->get_label();
  return {};
}

std::string screenshotDir() {
  // An environment variable may choose the folder. When it is unset or empty, the folder is
  // "screenshots" under the working directory.
  if (const char* dir = std::getenv("KELVARA_SCREENSHOT_DIR"); dir && *dir) return dir;
  return "screenshots";
}

void sendKey(GdkWindow* window, GdkEventType type, guint keyval, guint modifiers) {
  GdkEvent* event = gdk_event_new(type);
  // The event keeps its own reference to the window, which gdk_event_free drops.
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.state = modifiers;
  event->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  // The keymap's first entry for the keyval supplies the hardware keycode and group. A keyval with
  // no entry leaves both as gdk_event_new set them.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)), keyval, &keys,
                                        &count) &&
      count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  // g_free accepts null, so this also runs when the lookup found nothing.
  g_free(keys);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  // Goes through GTK's normal dispatch, so grabs and the toplevel's focus widget decide which
  // widget receives the key.
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Straight to the widget: routing through gtk_main_do_event is at the mercy of pointer grabs
// that earlier windows of the same process leave in the display's bookkeeping.
void sendButton(GtkWidget* widget, GdkEventType type, double x, double y) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || gtk_widget_in_destruction(widget)) return;  // the press took it away
  GdkEvent* event = gdk_event_new(type);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  // Always button 1. x and y are in the coordinates of the widget's GdkWindow.
  event->button.button = 1;
  event->button.x = x;
  event->button.y = y;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  // Delivered to the widget itself, so no grab can redirect it.
  gtk_widget_event(widget, event);
  gdk_event_free(event);
}

}  // namespace

ScreenTest::ScreenTest() {
  // The last argument 0 keeps any value already set in the environment.
  setenv("GTK_THEME", "Adwaita", 0);
  setenv("GTK_IM_MODULE", "gtk-im-context-simple", 0);
  if (!initGtkForTests()) throw std::runtime_error("no display for the screen tests");
  // With animations off, transitions finish at once, and a single pump() sees final states.
  Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
  // Counts GObject warnings and criticals into _objectWarnings while still printing them. The
  // handler is removed at the very end of the destructor.
  _objectLogHandler = g_log_set_handler(
      "GLib-GObject", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
      [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer count) {
        ++*static_cast<int*>(count);
        g_log_default_handler(domain, level, message, nullptr);
      },
      &_objectWarnings);

  _theme = Gtk::CssProvider::create();
  // The app's light theme at application priority, above the default theme, so screenshots show
  // the app's colours.
  _theme->load_from_data(buildThemeCss(buildAppTheme(Brightness::light)));
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), _theme,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  _window = std::make_unique<Gtk::Window>();
  _window->set_default_size(kWidth, kHeight);
  // Sets both the default size and an explicit resize; the wait below needs the allocated height
  // to reach kHeight.
  _window->resize(kWidth, kHeight);
  _view = &engine::View::create(engine::Project{});
  gtk_container_add(GTK_CONTAINER(_window->gobj()), _view->widget());
  _overlay = Glib::wrap(_view->overlay());
  _overlay->set_name("view-overlay");
  _windowManager = std::make_shared<RecordingWindowManager>();
  // Registered under the engine's plugin name, so the view's destroy requests reach the counter
  // read by closeRequests().
  _view->registry().add(engine::WindowManager::kPluginName, _windowManager);

  _navigator = std::make_unique<Navigator>();
  _emptyBase = std::make_unique<Gtk::Box>();
  // An empty box is the base page until a test mounts one, and unmount() puts it back.
  _navigator->setBase(*_emptyBase);
  _view->setRoot(GTK_WIDGET(_navigator->widget().gobj()));
  _messageBar = std::make_unique<MessageBar>(time);
  _messageBar->setTagColor(primaryColor());
  _overlay->add_overlay(_messageBar->widget());
  _context = std::make_unique<ScreenContext>(container(), *_view, *_navigator, *_messageBar);
  _window->show_all();
  // Waits until the window is mapped and laid out at full height; the wait's answer is not
  // checked.
  waitUntil([this] { return _window->get_mapped() && _window->get_allocated_height() >= kHeight; });
  pump();
}

ScreenTest::~ScreenTest() {
  // The context goes first, since it was built over the view, the navigator and the message bar.
  // After it come the mounted page, the view's root, the navigator, the message bar (taken out of
  // the overlay first) and the window.
  _context.reset();
  unmount();
  _view->setRoot(nullptr);
  _navigator.reset();
  static_cast<Gtk::Container*>(_overlay)->remove(_messageBar->widget());
  _messageBar.reset();
  _window.reset();
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), _theme);
  // Runs what the teardown queued while the log handler is still installed, so warnings it raises
  // are still counted.
  drainMainLoop();
  g_log_remove_handler("GLib-GObject", _objectLogHandler);
}

void ScreenTest::restartScreens() {
  // The context is dropped before restart() and rebuilt afterwards over whatever container() gives
  // at that point.
  _context.reset();
  restart();
  _context = std::make_unique<ScreenContext>(container(), *_view, *_navigator, *_messageBar);
}

void ScreenTest::TearDown() {
  pump();
  unmount();
  // Pops until pop() answers false, which leaves only the base page.
  while (_navigator->pop()) {
  }
  pump();
}

int ScreenTest::closeRequests() const { return _windowManager->destroys; }

void ScreenTest::mount(Gtk::Widget& page) {
  _navigator->setBase(page);
  page.show_all();
  // The page is shown and its first layout and drawing run before mount returns.
  pump();
}

void ScreenTest::unmount() {
  if (_navigator) _navigator->setBase(*_emptyBase);
}

void ScreenTest::pump() {
  // Three rounds, because handling one round (a resize, the redraw after it) can queue more work.
  // Each round drains, waits for the display to answer every request, then drains what that
  // brought in.
  for (int i = 0; i < 3; ++i) {
    drainMainLoop();
    gdk_display_sync(gdk_display_get_default());
    drainMainLoop();
  }
}

bool ScreenTest::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // A non-blocking iteration, so the deadline is checked on every pass. The function returns
    // false as soon as the limit has passed, even if the condition would hold later.
    if (!g_main_context_iteration(nullptr, FALSE)) {
      // Nothing pending: let the worker thread and the display catch up without spinning hard.
      gdk_display_sync(gdk_display_get_default());
      g_usleep(1000);
    }
  }
  return true;
}

std::vector<Gtk::Widget*> ScreenTest::collect(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match) {
  std::vector<Gtk::Widget*> found;
  // Depth-first with parents before children, so a container is listed before anything it holds.
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
    if (match(widget)) found.push_back(&widget);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      // forall reaches internal children too (a button's label).
      std::vector<Gtk::Widget*> children;
      container->forall([&children](Gtk::Widget& child) { children.push_back(&child); });
      for (auto* child : children) walk(*child);
    }
  };
  walk(root);
  return found;
}

Gtk::Widget* ScreenTest::findByName(const std::string& name) {
  // Searches only the main window; the first match in depth-first order wins, and nullptr means
  // none.
  auto found = collect(*_window, [&](Gtk::Widget& w) { return w.get_name() == name; });
  return found.empty() ? nullptr : found.front();
}

Gtk::Button* ScreenTest::findButton(const std::string& label) {
  auto found = collect(*_window, [&](Gtk::Widget& w) {
    auto* button = dynamic_cast<Gtk::Button*>(&w);
    if (!button) return false;
    // A button matches by its label property, or by a label or button anywhere inside it with that
    // exact text.
    if (button->get_label() == label) return true;
    auto labels = collect(w, [&](Gtk::Widget& inner) { return visibleText(inner) == label; });
    return !labels.empty();
  });
  // The innermost match is the button itself, not a container of buttons.
  return found.empty() ? nullptr : dynamic_cast<Gtk::Button*>(found.back());
}

Gtk::Label* ScreenTest::findLabel(const std::string& text) {
  auto found = collect(*_window, [&](Gtk::Widget& w) {
    auto* label = dynamic_cast<Gtk::Label*>(&w);
    return label && label->get_text() == text;
  });
  // The first label in the main window whose text equals `text` exactly, or nullptr.
  return found.empty() ? nullptr : dynamic_cast<Gtk::Label*>(found.front());
}

void ScreenTest::focus(Gtk::Widget& widget) {
  Gtk::Widget* before = _window->get_focus();
  // After grab_focus, the focus-change events are sent by hand: focus-out to the widget that had
  // focus, then focus-in to the new one.
  widget.grab_focus();
  // The widget already had focus and still has it, so there is nothing to send and no pump.
  if (before == &widget && widget.has_focus()) return;
  if (before && before != &widget) {
    GdkEvent* out = gdk_event_new(GDK_FOCUS_CHANGE);
    out->focus_change.in = FALSE;
    gtk_widget_send_focus_change(GTK_WIDGET(before->gobj()), out);
    gdk_event_free(out);
  }
  GdkEvent* in = gdk_event_new(GDK_FOCUS_CHANGE);
  in->focus_change.in = TRUE;
  gtk_widget_send_focus_change(GTK_WIDGET(widget.gobj()), in);
  gdk_event_free(in);
  pump();
}

void ScreenTest::pressKey(guint keyval, guint modifiers) {
  // Both events go to the main window's GdkWindow, whatever page or overlay is showing.
  GdkWindow* window = _window->get_window()->gobj();
  sendKey(window, GDK_KEY_PRESS, keyval, modifiers);
  sendKey(window, GDK_KEY_RELEASE, keyval, modifiers);
  pump();
}

void ScreenTest::typeText(const std::string& text) {
  const char* p = text.c_str();
  while (*p) {
    // Decodes the text one UTF-8 character at a time; each character becomes a press and a release
    // of its keyval, with no modifiers.
    const gunichar c = g_utf8_get_char(p);
    pressKey(gdk_unicode_to_keyval(c));
    p = g_utf8_next_char(p);
  }
}

void ScreenTest::click(Gtk::Widget& widget) {
  // A popover's window shows a little after GTK maps it; events to it are dropped till then.
  if (!waitUntil([&] { return widget.get_mapped() && gdk_window_is_viewable(widget.get_window()->gobj()); }))
    throw std::runtime_error("clicked a widget that never showed: " + widget.get_name());
  int x = 0, y = 0;
  // Coordinates relative to the widget's own GdkWindow.
  const auto allocation = widget.get_allocation();
  // A widget without its own GdkWindow has an allocation in its parent window's coordinates, so
  // the allocation's offset is added. A widget with a window of its own is hit at half its size.
  // For example, a 100x40 allocation gives (50, 20).
  x = allocation.get_x() + allocation.get_width() / 2;
  y = allocation.get_y() + allocation.get_height() / 2;
  if (widget.get_has_window()) {
    x = allocation.get_width() / 2;
    y = allocation.get_height() / 2;
  }
  // Held through both events: the press may take the widget away (a suggestion row does).
  GtkWidget* target = GTK_WIDGET(g_object_ref(widget.gobj()));
  sendButton(target, GDK_BUTTON_PRESS, x, y);
  sendButton(target, GDK_BUTTON_RELEASE, x, y);
  g_object_unref(target);
  pump();
}

void ScreenTest::hover(Gtk::Widget& widget) {
  if (!waitUntil([&] { return widget.get_mapped() && gdk_window_is_viewable(widget.get_window()->gobj()); }))
    throw std::runtime_error("hovered a widget that never showed: " + widget.get_name());
  // An enter event as if the pointer came in from an ancestor window; no position is set, only the
  // crossing.
  GdkEvent* event = gdk_event_new(GDK_ENTER_NOTIFY);
  GdkWindow* window = widget.get_window()->gobj();
  event->crossing.window = GDK_WINDOW(g_object_ref(window));
  event->crossing.send_event = TRUE;
  event->crossing.time = GDK_CURRENT_TIME;
  event->crossing.mode = GDK_CROSSING_NORMAL;
  event->crossing.detail = GDK_NOTIFY_ANCESTOR;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  gdk_event_set_device(event, gdk_seat_get_pointer(seat));
  gtk_widget_event(GTK_WIDGET(widget.gobj()), event);
  gdk_event_free(event);
  pump();
}

void ScreenTest::answerPrompt(const std::string& label) {
  // Looks only under the topmost layer root and clicks the first button whose label equals
  // `label`. It throws when no layer is open or no button there matches.
  Gtk::Widget* top = layers().topRoot();
  if (!top) throw std::runtime_error("no prompt is open");
  auto found = collect(*top, [&](Gtk::Widget& w) {
    auto* button = dynamic_cast<Gtk::Button*>(&w);
    return button && button->get_label() == label;
  });
  if (found.empty()) throw std::runtime_error("the prompt has no button " + label);
  // clicked() emits the signal directly, with no pointer events and no check that the button is
  // sensitive.
  dynamic_cast<Gtk::Button*>(found.front())->clicked();
  pump();
}

Glib::RefPtr<Gdk::Pixbuf> ScreenTest::screenshot(const std::string& name) {
  pump();
  // Drawn into an image rather than read back from the display: no wait on the X server's
  // mapping of child windows, and the same pixels every run.
  // Lay out what is still pending first: GTK draws nothing that waits for its allocation.
  _window->check_resize();
  const int width = _window->get_allocated_width();
  const int height = _window->get_allocated_height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(GTK_WIDGET(_window->gobj()), cr);
  cairo_destroy(cr);
  // The pixbuf is a new copy of the pixels, so the surface can be destroyed right after.
  auto image = Glib::wrap(gdk_pixbuf_get_from_surface(surface, 0, 0, width, height));
  cairo_surface_destroy(surface);
  const std::string dir = screenshotDir();
  std::filesystem::create_directories(dir);
  // Saved as "<name>.png" in the screenshot folder, replacing any earlier file of that name.
  image->save(dir + "/" + name + ".png", "png");
  return image;
}

Color ScreenTest::pixel(const Glib::RefPtr<Gdk::Pixbuf>& image, int x, int y) {
  // Rows are addressed by rowstride, which may exceed width times channels. Any alpha byte is
  // ignored, and the colour comes back opaque.
  const guint8* row = image->get_pixels() + y * image->get_rowstride();
  const guint8* p = row + x * image->get_n_channels();
  return Color::fromArgb(255, p[0], p[1], p[2]);
}

bool ScreenTest::accessibleHasState(AtkObject* accessible, AtkStateType state) {
  AtkStateSet* states = atk_object_ref_state_set(accessible);
  // With no state set there is no state to contain, so the answer is false.
  if (!states) return false;
  const bool has = atk_state_set_contains_state(states, state);
  g_object_unref(states);
  return has;
}

bool ScreenTest::heldWhole(Gtk::Widget& content) {
  // A widget not yet laid out, 1 pixel wide or less, is never held whole.
  if (content.get_allocated_width() <= 1) return false;
  // The toolkit's sizes for a width count the widget's margins; its allocation does not.
  const int marginWidth = content.get_margin_start() + content.get_margin_end();
  const int marginHeight = content.get_margin_top() + content.get_margin_bottom();
  int minimum = 0, natural = 0;
  content.get_preferred_height_for_width(content.get_allocated_width() + marginWidth, minimum, natural);
  // The allocated height must equal the natural height for that width exactly, margins taken off.
  // For example, with 12 px of vertical margins and a natural height of 212, the allocation must
  // be 200.
  if (content.get_allocated_height() != natural - marginHeight) return false;
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(content.get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
  if (!scroller) return false;
  auto adjustment = scroller->get_vadjustment();
  // The nearest scrolled window above must have nothing to scroll, though up to half a pixel over
  // the page still fits. A widget outside any scrolled window is never held whole.
  return adjustment->get_upper() <= adjustment->get_page_size() + 0.5;
}

void ScreenTest::paintFrame() {
  bool painted = false;
  // Waits for the view's next frame callback, then pumps what that frame queued.
  _view->afterNextFrame([&] { painted = true; });
  waitUntil([&] { return painted; });
  pump();
}

Gdk::Rectangle ScreenTest::visibleArea(Gtk::Widget& widget) {
  auto area = [this](Gtk::Widget& w) {
    int x = 0, y = 0;
    // A widget that is not drawable, or that cannot be placed in the window's coordinates, has an
    // empty area.
    if (!w.get_is_drawable() || !w.translate_coordinates(*_window, 0, 0, x, y)) return Gdk::Rectangle(0, 0, 0, 0);
    return Gdk::Rectangle(x, y, w.get_allocated_width(), w.get_allocated_height());
  };
  Gdk::Rectangle seen = area(widget);
  // Clipped to the window first, then to every scrolled window above the widget. The loop stops
  // once nothing is left.
  seen = seen.intersect(Gdk::Rectangle(0, 0, _window->get_allocated_width(), _window->get_allocated_height()));
  for (Gtk::Widget* at = widget.get_parent(); at && seen.get_width() > 0 && seen.get_height() > 0;
       at = at->get_parent()) {
    if (dynamic_cast<Gtk::ScrolledWindow*>(at)) seen = seen.intersect(area(*at));
  }
  // An empty intersection is returned as a zero rectangle at the origin.
  if (seen.get_width() <= 0 || seen.get_height() <= 0) return Gdk::Rectangle(0, 0, 0, 0);
  return seen;
}

bool ScreenTest::inSight(Gtk::Widget& widget) {
  const Gdk::Rectangle seen = visibleArea(widget);
  // The widget is in sight only when nothing of it is clipped: the visible area is its whole
  // allocation, and that is not empty.
  return seen.get_width() == widget.get_allocated_width() && seen.get_height() == widget.get_allocated_height() &&
         seen.get_width() > 0;
}

bool ScreenTest::areaHasColor(const Glib::RefPtr<Gdk::Pixbuf>& image, Gtk::Widget& widget, Color color,
                              int tolerance) {
  int x0 = 0, y0 = 0;
  if (!widget.translate_coordinates(*_window, 0, 0, x0, y0)) return false;
  const int w = widget.get_allocated_width();
  const int h = widget.get_allocated_height();
  // Scans only the part of the widget that falls inside the image, and answers true at the first
  // pixel within `tolerance` on every channel. For example, tolerance 10 accepts (105, 98, 210)
  // for (100, 100, 200).
  for (int y = std::max(0, y0); y < std::min(image->get_height(), y0 + h); ++y) {
    for (int x = std::max(0, x0); x < std::min(image->get_width(), x0 + w); ++x) {
      const Color p = pixel(image, x, y);
      if (std::abs(p.red() - color.red()) <= tolerance && std::abs(p.green() - color.green()) <= tolerance &&
          std::abs(p.blue() - color.blue()) <= tolerance)
        return true;
    }
  }
  return false;
}

void ScreenTest::useLanguage(const std::string& locale) {
  // Takes the current settings, changes only the locale, and hands them back to changeSettings.
  changeSettings([locale](AppSettings settings) {
    settings.locale = locale;
    return settings;
  });
}

void ScreenTest::failTaskInserts() {
  std::shared_ptr<AppDatabase> db = container().read(dbProvider);
  // Adds a trigger that aborts every insert into tasks with that message, so each later task
  // insert fails inside the database.
  await(db->execute(
      "CREATE TRIGGER refuse_task_inserts BEFORE INSERT ON tasks "
      "BEGIN SELECT RAISE(ABORT, 'the disk refused the write'); END"));
}

// The primary colour of the light theme, the same one loaded in the constructor.
Color ScreenTest::primaryColor() { return buildAppTheme(Brightness::light).scheme.primary; }

}  // namespace kelvara::testing
