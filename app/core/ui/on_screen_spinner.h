#pragma once

#include <gtkmm/spinner.h>

namespace kelvara {

// A spinner that turns only while it is on screen. An active spinner's animation runs on
// the window's frame clock, about sixty wakeups a second, even in a stack page or tab that
// is not shown; this one asks for it only while mapped.
class OnScreenSpinner : public Gtk::Spinner {
 public:
  // Whether it turns whenever it is shown (a plain spinner's start and stop).
  void setSpinning(bool spinning);
  bool spinning() const { return _spinning; }

 protected:
  void on_map() override;
  void on_unmap() override;

 private:
  void _apply();
  bool _spinning = false;
};

}  // namespace kelvara
