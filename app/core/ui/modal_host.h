#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/base/task.h"
#include "app/core/ui/modal_result.h"

namespace Gtk {
class Bin;
class Overlay;
class Widget;
}  // namespace Gtk

namespace kelvara {

class ModalLayers;

// What the dialog and sheet hosts share: present() puts a layer up through the host's _show()
// and awaits the result; giving the result takes the layer down, a dismissal gives none.
template <typename Options>
class ModalHost {
 public:
  ModalHost(const ModalHost&) = delete;
  ModalHost& operator=(const ModalHost&) = delete;

  // Shows `content` (owned by the caller, alive until the result is given) until someone calls
  // result.finish(); yields that value, or none for a dismissal or when the window goes away.
  template <typename R>
  Task<std::optional<R>> present(Gtk::Widget& content, ModalResult<R> result, Options options = {}) {
    std::function<void()> dismiss = [result] { result.finish(); };
    result.setOnFinish(_show(content, std::move(options), std::move(dismiss)));
    return awaitResult(std::move(result));
  }

 protected:
  explicit ModalHost(ModalLayers& layers) : _layers(layers) {}
  virtual ~ModalHost() = default;

  // Puts the layer up at once; a dismissal (or the stack going away) runs `dismiss`. Gives back
  // what takes the layer down.
  virtual std::function<void()> _show(Gtk::Widget& content, Options options, std::function<void()> dismiss) = 0;

  ModalLayers& _layers;

 private:
  template <typename R>
  static Task<std::optional<R>> awaitResult(ModalResult<R> result) {
    co_return co_await result;
  }
};

// How a layer answers a close request (Escape, a click on its backdrop): `onCloseRequest` when
// set, else a dismissal when `dismissible`, else nothing.
struct ModalCloseRule {
  bool dismissible = true;
  std::function<void()> onCloseRequest;
};

// Pushes the layer of `root` (managed, its overlay children only) with a dimming backdrop named
// `backdropName` under them, the owner's content held by `holder`. Gives back its remover.
std::function<void()> pushModalLayer(ModalLayers& layers, Gtk::Overlay& root, std::string backdropName,
                                     Gtk::Bin& holder, ModalCloseRule rule, std::function<void()> dismiss);

}  // namespace kelvara
