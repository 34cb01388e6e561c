#include "app/core/ui/navigator.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/base/log.h"
#include "app/core/theme_css.h"

namespace kelvara {

struct Navigator::Page {
  Gtk::Box frame{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box header{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Button back;
  Gtk::Label title;
  std::unique_ptr<Gtk::Widget> content;
  std::function<void()> onPopped;
};

Navigator::Navigator() {
  _stack.set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  _stack.set_transition_duration(200);
  _stack.set_hexpand(true);
  _stack.set_vexpand(true);
}

Navigator::~Navigator() {
  while (!_pages.empty()) pop();
}

void Navigator::setBase(Gtk::Widget& base) {
  if (_base == &base) return;
  if (_base) _stack.remove(*_base);
  _base = &base;
  _stack.add(base, "base");
  base.show();
  if (_pages.empty()) _stack.set_visible_child(base);
}

void Navigator::push(std::unique_ptr<Gtk::Widget> content, std::string title, std::function<void()> onPopped) {
  auto page = std::make_unique<Page>();
  page->onPopped = std::move(onPopped);
  page->content = std::move(content);
  page->back.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  page->back.set_relief(Gtk::RELIEF_NONE);
  page->back.get_style_context()->add_class(theme_class::iconButton);
  page->back.set_tooltip_text(_backLabel);
  page->back.get_accessible()->set_name(_backLabel);
  page->title.set_text(title);  // plain text, never markup
  page->title.set_ellipsize(Pango::ELLIPSIZE_END);
  page->title.set_xalign(0);
  page->title.get_style_context()->add_class(textStyleClass(TextStyleRole::titleMedium));
  page->header.set_border_width(4);
  page->header.pack_start(page->back, Gtk::PACK_SHRINK);
  page->header.pack_start(page->title, Gtk::PACK_EXPAND_WIDGET);
  page->frame.pack_start(page->header, Gtk::PACK_SHRINK);
  page->content->set_vexpand(true);
  page->frame.pack_start(*page->content, Gtk::PACK_EXPAND_WIDGET);
  Page* raw = page.get();
  page->back.signal_clicked().connect([this, raw] {
    runGuarded("Back button", [&] {
      if (!_pages.empty() && _pages.back().get() == raw) pop();
    });
  });
  page->frame.show_all();
  _stack.add(page->frame);
  _stack.set_visible_child(page->frame);
  _pages.push_back(std::move(page));
  raw->back.grab_focus();
}

bool Navigator::pop() {
  if (_pages.empty()) return false;
  std::unique_ptr<Page> page = std::move(_pages.back());
  _pages.pop_back();
  if (!_pages.empty()) {
    _stack.set_visible_child(_pages.back()->frame);
  } else if (_base) {
    _stack.set_visible_child(*_base);
  }
  _stack.remove(page->frame);
  if (page->onPopped) runGuarded("Page popped", page->onPopped);
  return true;
}

Gtk::Widget* Navigator::topPage() const { return _pages.empty() ? nullptr : _pages.back()->content.get(); }

void Navigator::setBackLabel(std::string label) {
  _backLabel = std::move(label);
  for (auto& page : _pages) {
    page->back.set_tooltip_text(_backLabel);
    page->back.get_accessible()->set_name(_backLabel);
  }
}

}  // namespace kelvara
