#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/base/task.h"
#include "app/core/ui/modal_result.h"

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace kelvara {

class ModalLayers;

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
class SheetHost {
 public:
  explicit SheetHost(ModalLayers& layers) : _layers(layers) {}

  // Shows `content` (owned by the caller, alive until the result is given) until someone calls
  // result.finish(); yields that value, or none for a dismissal or when the window goes away.
  template <typename R>
  Task<std::optional<R>> present(Gtk::Widget& content, ModalResult<R> result, SheetOptions options = {}) {
    return openModal(std::move(result), [&](std::function<void()> dismiss) {
      return _show(content, std::move(options), std::move(dismiss));
    });
  }

 private:
  // Puts the layer up; a dismissal (or the stack going away) runs `dismiss`. Gives back what
  // takes the layer down.
  std::function<void()> _show(Gtk::Widget& content, SheetOptions options, std::function<void()> dismiss);

  ModalLayers& _layers;
};

}  // namespace kelvara
