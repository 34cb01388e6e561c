#include "app/core/ui/on_screen_spinner.h"

namespace kelvara {

void OnScreenSpinner::setSpinning(bool spinning) {
  _spinning = spinning;
  _apply();
}

void OnScreenSpinner::on_map() {
  Gtk::Spinner::on_map();
  _apply();
}

void OnScreenSpinner::on_unmap() {
  Gtk::Spinner::on_unmap();
  _apply();
}

void OnScreenSpinner::_apply() {
  if (_spinning && get_mapped()) {
    start();
  } else {
    stop();
  }
}

}  // namespace kelvara
