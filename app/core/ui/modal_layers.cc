#include "app/core/ui/modal_layers.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>

#include <algorithm>
#include <optional>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"

namespace kelvara {
namespace {
constexpr char kBackdropClass[] = "kv-modal-backdrop";

// Inside the layer, a popover opened from the layer (a picker) included.
bool insideLayer(GtkWidget* widget, GtkWidget* root) {
  while (widget) {
    if (widget == root) return true;
    if (GTK_IS_POPOVER(widget)) {
      widget = gtk_popover_get_relative_to(GTK_POPOVER(widget));
      continue;
    }
    widget = gtk_widget_get_parent(widget);
  }
  return false;
}

bool isTabMove(Gtk::DirectionType direction) {
  return direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_TAB_BACKWARD;
}

// The focus move GTK binds to this key (Tab, Shift+Tab, the arrows), if any.
std::optional<Gtk::DirectionType> focusMoveOfKey(const GdkEventKey& event) {
  if (event.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return std::nullopt;
  const bool shift = event.state & GDK_SHIFT_MASK;
  switch (event.keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab: return shift ? Gtk::DIR_TAB_BACKWARD : Gtk::DIR_TAB_FORWARD;
    case GDK_KEY_ISO_Left_Tab: return Gtk::DIR_TAB_BACKWARD;
    default: break;
  }
  if (shift) return std::nullopt;
  switch (event.keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return Gtk::DIR_UP;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return Gtk::DIR_DOWN;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return Gtk::DIR_LEFT;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return Gtk::DIR_RIGHT;
    default: return std::nullopt;
  }
}
}  // namespace

void styleAsModalBackdrop(Gtk::Widget& widget) {
  auto css = Gtk::CssProvider::create();
  css->load_from_data("." + std::string(kBackdropClass) + " { background-color: rgba(0, 0, 0, 0.32); }");
  widget.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  widget.get_style_context()->add_class(kBackdropClass);
}

ModalLayers::ModalLayers(Gtk::Overlay& overlay) : _overlay(overlay) {
  _connections.push_back(_overlay.signal_hierarchy_changed().connect([this](Gtk::Widget*) { _hookToplevel(); }));
  // The window may go first: its layers end then, and the owners' content is kept whole.
  _overlayDestroyHandler = g_signal_connect(_overlay.gobj(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                              auto* layers = static_cast<ModalLayers*>(self);
                                              layers->_overlayGone = true;
                                              layers->_toplevel = nullptr;
                                              for (auto& c : layers->_connections) c.disconnect();
                                              layers->_dropAll(false);
                                            }),
                                            this);
  _hookToplevel();
}

ModalLayers::~ModalLayers() {
  *_alive = false;
  if (!_overlayGone) {
    g_signal_handler_disconnect(_overlay.gobj(), _overlayDestroyHandler);
    for (auto& connection : _connections) connection.disconnect();
  }
  _dropAll(!_overlayGone);
}

void ModalLayers::_dropAll(bool removeRoots) {
  auto layers = std::move(_layers);
  _layers.clear();
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (auto* holder = it->spec.contentHolder; holder && holder->get_child()) holder->remove();
    if (removeRoots) {
      static_cast<Gtk::Container&>(_overlay).remove(*it->spec.root);
      delete it->spec.root;  // a managed widget taken out of its container is ours to delete
    }
    _clearWeak(*it);
    if (it->spec.onDropped) runGuarded("modal layer dropped", it->spec.onDropped);
  }
}

void ModalLayers::_addBackdrop(Gtk::Overlay& root, const std::string& name, int id) {
  auto* backdrop = Gtk::make_managed<Gtk::EventBox>();
  backdrop->set_name(name);
  styleAsModalBackdrop(*backdrop);
  backdrop->signal_button_press_event().connect([this, id](GdkEventButton* event) {
    if (event->button == 1) runGuarded("modal backdrop", [&] { requestClose(id); });
    return true;
  });
  root.add(*backdrop);
  backdrop->show();
}

void ModalLayers::_hookToplevel() {
  auto* toplevel = dynamic_cast<Gtk::Window*>(_overlay.get_toplevel());
  if (!toplevel || !toplevel->get_is_toplevel() || toplevel == _toplevel) return;
  _toplevel = toplevel;
  // Before the window's own handler: a focus move it made would land under the top layer first,
  // and keys already queued would reach that widget before any later correction.
  _connections.push_back(toplevel->signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        bool taken = false;
        runGuarded("modal layer focus key", [&] { taken = _moveFocusByKey(*event); });
        return taken;
      },
      false));
  // After the window's own handler: the focused widget (a tag field's list) takes Escape first.
  _connections.push_back(toplevel->signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (_layers.empty()) {
          bool taken = false;
          if (_uncoveredKeys) runGuarded("uncovered key", [&] { taken = _uncoveredKeys(*event); });
          return taken;
        }
        if (event->keyval != GDK_KEY_Escape) return false;
        runGuarded("modal layer escape", [this] { requestCloseOfTop(); });
        return true;
      },
      true));
  // A focus dropped to nothing (a click beside the fields) stays dropped; only a focus that
  // lands under the top layer is brought back into it.
  _connections.push_back(toplevel->signal_set_focus().connect(
      [this](Gtk::Widget* focus) {
        if (focus) _keepFocusInTop();
      },
      true));
}

int ModalLayers::push(LayerSpec spec) {
  _hookToplevel();
  Layer layer{_nextId++, std::move(spec)};
  for (Gtk::Widget* child : layer.spec.root->get_children())
    if (child != layer.spec.root->get_child()) layer.content.emplace_back(child, child->get_margin_bottom());
  _applyBottomInset(layer);
  _addBackdrop(*layer.spec.root, layer.spec.backdropName, layer.id);
  if (_toplevel) {
    if (auto* focus = _toplevel->get_focus()) {
      *layer.focusBefore = GTK_WIDGET(focus->gobj());
      g_object_add_weak_pointer(G_OBJECT(*layer.focusBefore), reinterpret_cast<gpointer*>(layer.focusBefore.get()));
    }
  }
  _overlay.add_overlay(*layer.spec.root);
  // The owner's content keeps the visibility it was given.
  layer.spec.root->show();
  const int id = layer.id;
  _layers.push_back(std::move(layer));
  // At once, before any key already queued reaches the page under the layer; again once the
  // content has been shown, if it had nothing to take the focus yet.
  _moveFocusIntoTop();
  _keepFocusInTop();
  return id;
}

void ModalLayers::setBottomInset(int pixels) {
  if (pixels == _bottomInset) return;
  _bottomInset = pixels;
  for (Layer& layer : _layers) _applyBottomInset(layer);
}

void ModalLayers::_applyBottomInset(Layer& layer) {
  for (auto& [child, margin] : layer.content) child->set_margin_bottom(margin + _bottomInset);
}

void ModalLayers::_clearWeak(Layer& layer) {
  if (*layer.focusBefore)
    g_object_remove_weak_pointer(G_OBJECT(*layer.focusBefore), reinterpret_cast<gpointer*>(layer.focusBefore.get()));
  *layer.focusBefore = nullptr;
}

void ModalLayers::remove(int id) {
  if (_overlayGone) return;
  auto it = std::find_if(_layers.begin(), _layers.end(), [id](const Layer& l) { return l.id == id; });
  if (it == _layers.end()) return;
  Layer layer = std::move(*it);
  _layers.erase(it);
  if (auto* holder = layer.spec.contentHolder; holder && holder->get_child()) holder->remove();
  static_cast<Gtk::Container&>(_overlay).remove(*layer.spec.root);
  delete layer.spec.root;  // a managed widget taken out of its container is ours to delete
  // The focus goes back to what had it, unless that lies under a layer still open.
  GtkWidget* focusBefore = *layer.focusBefore;
  Gtk::Widget* top = topRoot();
  const bool underTop = top && focusBefore && !gtk_widget_is_ancestor(focusBefore, GTK_WIDGET(top->gobj()));
  if (focusBefore && !underTop && gtk_widget_get_visible(focusBefore) && gtk_widget_is_sensitive(focusBefore))
    gtk_widget_grab_focus(focusBefore);
  _clearWeak(layer);
  _moveFocusIntoTop();
}

std::function<void()> ModalLayers::remover(int id) {
  return [weak = std::weak_ptr<bool>(_alive), this, id] {
    if (auto alive = weak.lock(); alive && *alive) remove(id);
  };
}

bool ModalLayers::requestCloseOfTop() {
  if (_layers.empty()) return false;
  if (auto handler = _layers.back().spec.onCloseRequest) handler();
  return true;
}

void ModalLayers::requestClose(int id) {
  if (_layers.empty() || _layers.back().id != id) return;
  requestCloseOfTop();
}

bool ModalLayers::_moveFocusByKey(GdkEventKey& event) {
  if (_layers.empty() || !_toplevel) return false;
  const std::optional<Gtk::DirectionType> direction = focusMoveOfKey(event);
  if (!direction) return false;
  GtkWidget* root = GTK_WIDGET(_layers.back().spec.root->gobj());
  GtkWindow* window = GTK_WINDOW(_toplevel->gobj());
  GtkWidget* focus = gtk_window_get_focus(window);
  // A pop-up opened from the layer (a picker) moves its own focus.
  if (focus && focus != root && !gtk_widget_is_ancestor(focus, root) && insideLayer(focus, root)) return false;
  const bool inLayer = focus && (focus == root || gtk_widget_is_ancestor(focus, root));
  // Inside the layer the arrows belong to the focused widget and GTK moves the focus by them.
  if (inLayer && !isTabMove(*direction)) return false;
  if (inLayer) {
    // The focused widget may want the key itself (a text view that takes Tab).
    if (gtk_window_propagate_key_event(window, &event)) return true;
    if (gtk_widget_child_focus(root, static_cast<GtkDirectionType>(*direction))) return true;
  }
  // Nothing focused, the focus outside the layer, or past the layer's last (first) control: it
  // starts again at the layer's first (last) one.
  // GTK would go on from the layer's remembered focus child; the chain is cleared first.
  for (GtkWidget* at = root; at && GTK_IS_CONTAINER(at);) {
    GtkWidget* child = gtk_container_get_focus_child(GTK_CONTAINER(at));
    gtk_container_set_focus_child(GTK_CONTAINER(at), nullptr);
    at = child;
  }
  gtk_window_set_focus(window, nullptr);
  if (!gtk_widget_child_focus(root, static_cast<GtkDirectionType>(*direction))) gtk_window_set_focus(window, nullptr);
  return true;
}

void ModalLayers::_moveFocusIntoTop() {
  if (_layers.empty() || !_toplevel) return;
  Gtk::Widget* root = _layers.back().spec.root;
  Gtk::Widget* focus = _toplevel->get_focus();
  if (focus && insideLayer(GTK_WIDGET(focus->gobj()), GTK_WIDGET(root->gobj()))) return;
  if (!root->child_focus(Gtk::DIR_TAB_FORWARD)) _toplevel->unset_focus();
}

void ModalLayers::_keepFocusInTop() {
  if (_layers.empty() || !_toplevel) return;
  Gtk::Widget* root = _layers.back().spec.root;
  Gtk::Widget* focus = _toplevel->get_focus();
  if (focus && insideLayer(GTK_WIDGET(focus->gobj()), GTK_WIDGET(root->gobj()))) return;
  // Move it from an idle: changing the focus inside its own change signal confuses GTK.
  postToMainLoop(
      [weak = std::weak_ptr<bool>(_alive), this, root] {
        auto alive = weak.lock();
        if (!alive || !*alive || _layers.empty() || _layers.back().spec.root != root || !_toplevel) return;
        Gtk::Widget* now = _toplevel->get_focus();
        if (now && insideLayer(GTK_WIDGET(now->gobj()), GTK_WIDGET(root->gobj()))) return;
        if (!root->child_focus(Gtk::DIR_TAB_FORWARD)) _toplevel->unset_focus();
      },
      PostPriority::idle, "modal focus");
}

}  // namespace kelvara
