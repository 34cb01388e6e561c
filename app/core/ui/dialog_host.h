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

struct DialogOptions {
  // A click outside the card or Escape closes a dismissible dialog with no result.
  bool dismissible = true;
  std::string name = "dialog-layer";  // widget name of the layer, for finding it
};

// Modal cards in the centre of the window, of any content (fields, calendars, a progress
// indicator), over a dimming backdrop.
class DialogHost {
 public:
  explicit DialogHost(ModalLayers& layers) : _layers(layers) {}

  // Shows `content` (owned by the caller, alive until the result is given) until someone calls
  // result.finish(); yields that value, or none for a dismissal or when the window goes away.
  template <typename R>
  Task<std::optional<R>> present(Gtk::Widget& content, ModalResult<R> result, DialogOptions options = {}) {
    return openModal(std::move(result), [&](std::function<void()> dismiss) {
      return _show(content, std::move(options), std::move(dismiss));
    });
  }

 private:
  // Puts the layer up; a dismissal (or the stack going away) runs `dismiss`. Gives back what
  // takes the layer down.
  std::function<void()> _show(Gtk::Widget& content, DialogOptions options, std::function<void()> dismiss);

  ModalLayers& _layers;
};

}  // namespace kelvara
