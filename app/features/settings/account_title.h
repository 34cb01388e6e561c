#pragma once

#include <gtkmm/label.h>

namespace kelvara {

// A one-line title that shrinks its font from 16 down to 10 to fit the width it gets; it
// never wraps and is never cut (at 10 it may still overflow).
class AccountTitle : public Gtk::Label {
 public:
  AccountTitle();
  void setTitle(const Glib::ustring& text);
  // The font size in use, for the window's tests.
  double fontSize() const { return _size; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void _applySize(double size);
  double _size = 0;
};

}  // namespace kelvara
