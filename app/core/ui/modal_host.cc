/*
 * Turns a host's close rule into the layer's close-request handler and pushes the layer onto the
 * stack.
 */
#include "app/core/ui/modal_host.h"

#include <gtkmm/bin.h>
#include <gtkmm/overlay.h>

#include "app/base/log.h"
#include "app/core/ui/modal_layers.h"

namespace kelvara {

std::function<void()> pushModalLayer(ModalLayers& layers, Gtk::Overlay& root, std::string backdropName,
                                     Gtk::Bin& holder, ModalCloseRule rule, std::function<void()> dismiss) {
  std::function<void()> onCloseRequest = std::move(rule.onCloseRequest);
  if (!onCloseRequest && rule.dismissible) onCloseRequest = dismiss;
  std::function<void()> closeRequest;
  // With no handler the layer stores an empty close request.
  if (onCloseRequest) {
    closeRequest = [onCloseRequest = std::move(onCloseRequest)] { runGuarded("modal close request", onCloseRequest); };
  }
  // The remover holds only the id, so calling it after the layer is gone, or twice, does nothing.
  const int id = layers.push({&root, std::move(backdropName), &holder, std::move(closeRequest), std::move(dismiss)});
  return layers.remover(id);
}

}  // namespace kelvara
