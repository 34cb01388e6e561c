#pragma once

#include <functional>
#include <string>

#include "app/core/ui/modal_host.h"

namespace kelvara {

struct SheetOptions {
  // Escape or a backdrop click closes a dismissible sheet with no result.
  bool dismissible = true;
  // When set, Escape and backdrop clicks go here instead: the sheet may refuse, ask first, or
  // finish its result itself.
  std::function<void()> onCloseRequest;
  std::string name = "sheet-layer";  // widget name of the layer, for finding it
};

// Bottom sheets in the window: each is a layer of a dimming backdrop and a sheet that slides
// up from the bottom, as tall as its content and at most as tall as the window, scrolling
// beyond that.
class SheetHost final : public ModalHost<SheetOptions> {
 public:
  explicit SheetHost(ModalLayers& layers) : ModalHost(layers) {}

 private:
  std::function<void()> _show(Gtk::Widget& content, SheetOptions options, std::function<void()> dismiss) override;
};

}  // namespace kelvara
