#pragma once

#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvara {

// Gives `widget` the dimming colour behind modal content.
void styleAsModalBackdrop(Gtk::Widget& widget);

// The stack of modal layers (sheets, dialogs, prompts) over the view's overlay. The top layer
// takes Escape when no focused widget handled it, takes the keyboard focus when it opens and
// whenever the focus lands under it (the focus may also rest on nothing), and hands close
// requests (Escape, a backdrop click) to its owner. No layer is a window of its own and nothing
// runs a nested main loop.
class ModalLayers {
 public:
  explicit ModalLayers(Gtk::Overlay& overlay);
  // Layers still open are dropped: their owners hear `onDropped`.
  ~ModalLayers();
  ModalLayers(const ModalLayers&) = delete;
  ModalLayers& operator=(const ModalLayers&) = delete;

  struct LayerSpec {
    // Managed, with only its overlay children: the stack puts a dimming backdrop under them,
    // named `backdropName`, whose clicks are close requests, and adds it above every layer.
    Gtk::Overlay* root;
    std::string backdropName;
    Gtk::Bin* contentHolder;              // the owner's content is taken out of it first
    std::function<void()> onCloseRequest;  // Escape or a backdrop click while on top
    std::function<void()> onDropped;       // the stack goes away with the layer open
  };
  int push(LayerSpec spec);
  // Takes the layer down (no-op for an unknown id) and gives the focus back to what had it.
  void remove(int id);
  // A remover that is safe to call after the stack is gone.
  std::function<void()> remover(int id);
  // As Escape does: a close request to the top layer. False without layers.
  bool requestCloseOfTop();
  // The close request of a layer, as a click on its backdrop gives it (ignored unless on top).
  void requestClose(int id);

  // Keys that nobody in the window took while no layer is open go here (the navigator's back
  // keys); true when it took the key.
  void setUncoveredKeyHandler(std::function<bool(const GdkEventKey&)> handler) { _uncoveredKeys = std::move(handler); }

  // Room kept free at the window's bottom (a message shows there): the content of every layer,
  // open or pushed later, stands that much higher. Zero gives the content its own place back.
  void setBottomInset(int pixels);
  int bottomInset() const { return _bottomInset; }

  size_t size() const { return _layers.size(); }
  Gtk::Widget* topRoot() const { return _layers.empty() ? nullptr : _layers.back().spec.root; }
  Gtk::Overlay& overlay() { return _overlay; }

 private:
  struct Layer {
    int id;
    LayerSpec spec;
    // What had the focus before, as a weak pointer at a stable address.
    std::unique_ptr<GtkWidget*> focusBefore = std::make_unique<GtkWidget*>(nullptr);
    // The owner's content of the layer (the root's overlay children) and the bottom margin each
    // was given.
    std::vector<std::pair<Gtk::Widget*, int>> content;
  };
  void _applyBottomInset(Layer& layer);
  void _hookToplevel();
  // Brings a focus under (or off) the top layer into it: at once, or from an idle when the
  // focus is changing (inside GTK's own focus change).
  void _moveFocusIntoTop();
  void _keepFocusInTop();
  // Tab and Shift+Tab while a layer is open: the focus moves within the top layer, wrapping
  // around its ends, before any widget under it could take it. True when the key is spent.
  bool _moveFocusByKey(GdkEventKey& event);
  void _clearWeak(Layer& layer);
  void _addBackdrop(Gtk::Overlay& root, const std::string& name, int id);
  // Takes every layer down and tells its owner; with `removeRoots` false the overlay is being
  // destroyed and takes the roots with it.
  void _dropAll(bool removeRoots);

  Gtk::Overlay& _overlay;
  std::vector<Layer> _layers;
  int _nextId = 1;
  int _bottomInset = 0;
  Gtk::Window* _toplevel = nullptr;
  bool _overlayGone = false;
  gulong _overlayDestroyHandler = 0;
  std::vector<sigc::connection> _connections;
  std::function<bool(const GdkEventKey&)> _uncoveredKeys;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kelvara
