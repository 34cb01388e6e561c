#pragma once

#include <functional>
#include <string>

#include "app/core/ui/modal_host.h"

namespace kelvara {

struct DialogOptions {
  // A click outside the card or Escape closes a dismissible dialog with no result.
  bool dismissible = true;
  std::string name = "dialog-layer";  // widget name of the layer, for finding it
};

// Modal cards in the centre of the window, of any content (fields, calendars, a progress
// indicator), over a dimming backdrop.
class DialogHost final : public ModalHost<DialogOptions> {
 public:
  explicit DialogHost(ModalLayers& layers) : ModalHost(layers) {}

 private:
  std::function<void()> _show(Gtk::Widget& content, DialogOptions options, std::function<void()> dismiss) override;
};

}  // namespace kelvara
