#include "app/features/settings/account_title.h"

#include <pangomm/attrlist.h>
#include <pangomm/layout.h>

#include "app/features/settings/account_view_model.h"

namespace kelvara {

namespace {
constexpr double kBaseSize = 16;
}  // namespace

AccountTitle::AccountTitle() {
  set_xalign(0);
  set_line_wrap(false);
  set_ellipsize(Pango::ELLIPSIZE_NONE);
  set_single_line_mode(true);
  _applySize(kBaseSize);
}

void AccountTitle::setTitle(const Glib::ustring& text) {
  if (get_text() == text) return;
  set_text(text);  // plain text: an address is never read as markup
  _applySize(kBaseSize);
  queue_resize();
}

void AccountTitle::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Label::get_preferred_width_vfunc(minimum, natural);
  // The row may give less than the text needs: the font shrinks instead of the row growing.
  minimum = 1;
}

void AccountTitle::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Label::on_size_allocate(allocation);
  auto layout = create_pango_layout(get_text());
  Pango::FontDescription font = layout->get_context()->get_font_description();
  font.set_absolute_size(kBaseSize * PANGO_SCALE);
  layout->set_font_description(font);
  int width = 0, height = 0;
  layout->get_pixel_size(width, height);
  const double size = accountTitleFontSize(width, allocation.get_width());
  if (size != _size) {
    // Not while GTK lays the row out: the new size asks for one more pass.
    // The slot is bound to this label, so it goes with it.
    Glib::signal_idle().connect_once(sigc::bind(sigc::mem_fun(*this, &AccountTitle::_applySize), size));
  }
}

void AccountTitle::_applySize(double size) {
  _size = size;
  Pango::AttrList attributes;
  auto attribute = Pango::Attribute::create_attr_size_absolute(static_cast<int>(size * PANGO_SCALE));
  attributes.insert(attribute);
  set_attributes(attributes);
}

}  // namespace kelvara
