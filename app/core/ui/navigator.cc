/*
 * Keeps a stack of pages over one base widget inside a Gtk::Stack. push wraps each content widget
 * in a frame, with a header of back button and title unless the page brings its own toolbar, and
 * slides it in. pop shows the page below or the base, takes the frame out and then runs the page's
 * onPopped. The window's unhandled back keys reach handleBackKey, and header texts come from the
 * current localized strings, applied on push and again to every page when setStrings replaces
 * them.
 */
#include "app/core/ui/navigator.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/base/log.h"
#include "app/core/theme_css.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {
namespace {

// Escape, Alt+Left and the keyboard's Back key go back a page.
bool isBackKey(const GdkEventKey& event) {
  // Lock keys are masked out; Escape and Back count only with no modifier, and Left only with Alt
  // alone.
  const auto modifiers = event.state & gtk_accelerator_get_default_mod_mask();
  if (event.keyval == GDK_KEY_Escape || event.keyval == GDK_KEY_Back) return modifiers == 0;
  return (event.keyval == GDK_KEY_Left || event.keyval == GDK_KEY_KP_Left) && modifiers == GDK_MOD1_MASK;
}

}  // namespace

// A pushed page, owned through _pages; it also owns its header and content, which the frame shows.
struct Navigator::Page {
  Gtk::Box frame{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<Gtk::Box> header;  // none for a page with its own toolbar
  Gtk::Button back;
  Gtk::Label title;
  std::unique_ptr<Gtk::Widget> content;
  std::function<std::string(const AppLocalizations&)> titleOf;
  std::function<void()> onPopped;
};

Navigator::Navigator() {
  _stack.set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  // Pages slide in over 200 ms.
  _stack.set_transition_duration(200);
  _stack.set_hexpand(true);
  _stack.set_vexpand(true);
}

// Pops the pages one at a time, so each page's onPopped runs before the navigator goes away.
Navigator::~Navigator() {
  while (!_pages.empty()) pop();
}

void Navigator::setBase(Gtk::Widget& base) {
  // The same base again changes nothing; a new base replaces the old one in the stack and shows
  // only while no page covers it.
  if (_base == &base) return;
  if (_base) _stack.remove(*_base);
  _base = &base;
  _stack.add(base, "base");
  base.show();
  if (_pages.empty()) _stack.set_visible_child(base);
}

void Navigator::push(std::unique_ptr<Gtk::Widget> content, PageOptions options) {
  auto page = std::make_unique<Page>();
  page->onPopped = std::move(options.onPopped);
  page->titleOf = std::move(options.title);
  page->content = std::move(content);
  Page* raw = page.get();
  // Captures the page by address and pops only while that page is on top, so a back click on any
  // other page does nothing.
  auto popIfTop = [this, raw] {
    if (!_pages.empty() && _pages.back().get() == raw) pop();
  };
  if (!options.ownToolbar) {
    page->header = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    page->header->set_name("navigator-header");
    page->back.set_name("navigator-back");
    page->back.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
    page->back.set_relief(Gtk::RELIEF_NONE);
    page->back.get_style_context()->add_class(theme_class::iconButton);
    page->title.set_name("navigator-title");
    page->title.set_ellipsize(Pango::ELLIPSIZE_END);
    page->title.set_xalign(0);
    page->title.get_style_context()->add_class(textStyleClass(TextStyleRole::titleMedium));
    page->header->set_border_width(4);
    page->header->pack_start(page->back, Gtk::PACK_SHRINK);
    page->header->pack_start(page->title, Gtk::PACK_EXPAND_WIDGET);
    page->frame.pack_start(*page->header, Gtk::PACK_SHRINK);
    page->back.signal_clicked().connect([popIfTop] { runGuarded("Back button", popIfTop); });
  }
  // Sets the tooltip, accessible name and title before the page is shown; a page with its own
  // toolbar gets nothing here.
  _applyStrings(*page);
  page->content->set_vexpand(true);
  page->frame.pack_start(*page->content, Gtk::PACK_EXPAND_WIDGET);
  page->frame.show_all();
  _stack.add(page->frame);
  _stack.set_visible_child(page->frame);
  _pages.push_back(std::move(page));
  // With a header the focus starts on the back button; otherwise on the first widget in the page
  // that Tab would reach.
  if (raw->header) {
    raw->back.grab_focus();
  } else {
    raw->frame.child_focus(Gtk::DIR_TAB_FORWARD);
  }
}

bool Navigator::pop() {
  if (_pages.empty()) return false;
  std::unique_ptr<Page> page = std::move(_pages.back());
  _pages.pop_back();
  if (!_pages.empty()) {
    // The page below, or the base once no page is left, becomes visible before the old frame
    // leaves the stack.
    _stack.set_visible_child(_pages.back()->frame);
  } else if (_base) {
    _stack.set_visible_child(*_base);
  }
  _stack.remove(page->frame);
  // The page is still alive here, so onPopped can reach its content; it is destroyed when the
  // function returns.
  if (page->onPopped) runGuarded("Page popped", page->onPopped);
  return true;
}

bool Navigator::handleBackKey(const GdkEventKey& event) {
  // With no pages open the key is left to others, so Escape on the base goes on to them.
  if (_pages.empty() || !isBackKey(event)) return false;
  pop();
  return true;
}

Gtk::Widget* Navigator::topPage() const { return _pages.empty() ? nullptr : _pages.back()->content.get(); }

void Navigator::setStrings(std::shared_ptr<const AppLocalizations> strings) {
  _strings = std::move(strings);
  for (auto& page : _pages) _applyStrings(*page);
}

void Navigator::_applyStrings(Page& page) {
  if (!page.header) return;
  // Without strings set, English ones are loaded and kept, so later pages reuse them.
  if (!_strings) _strings = appStringsFor("en");
  const std::string back = isChineseStrings(*_strings) ? "返回" : "Back";
  page.back.set_tooltip_text(back);
  page.back.get_accessible()->set_name(back);
  // Plain text, never markup.
  page.title.set_text(page.titleOf ? page.titleOf(*_strings) : std::string());
}

}  // namespace kelvara
