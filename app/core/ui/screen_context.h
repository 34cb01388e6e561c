#pragma once

#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace kelvara {

class DialogHost;
class FocusInView;
class MessageBar;
class ModalLayers;
class Navigator;
class Prompter;
class ProviderContainer;
class SheetHost;
class Subscription;

namespace engine {
class View;
}

// What a screen needs from the window it lives in: the provider container, the view (plugins,
// frames, overlay layer), the navigator for full pages, the message bar, and the sheets, dialogs
// and prompts shown over the view's overlay (made here, one stack for the window). It keeps the
// window's keyboard focus scrolled into view and the layers' content clear of a message at the
// window's bottom, keeps the navigator's headers in the active language and hands it the back
// keys no layer takes. The root view makes one and mounts it on rootNavigatorKey(); screens and
// flows receive it by reference.
class ScreenContext {
 public:
  ScreenContext(ProviderContainer& container, engine::View& view, Navigator& navigator, MessageBar& messageBar);
  // Sheets and dialogs still open end with no result.
  ~ScreenContext();
  ScreenContext(const ScreenContext&) = delete;
  ScreenContext& operator=(const ScreenContext&) = delete;

  ProviderContainer& container() const { return _container; }
  engine::View& view() const { return _view; }
  Navigator& navigator() const { return _navigator; }
  MessageBar& messageBar() const { return _messageBar; }
  SheetHost& sheets() const { return *_sheets; }
  DialogHost& dialogs() const { return *_dialogs; }
  Prompter& prompter() const { return *_prompter; }
  ModalLayers& modalLayers() const { return *_layers; }

  // Destroys the window through the window manager, which ends the run. A missing plugin or
  // a failure is logged, never raised.
  void closeApp() const;

 private:
  struct WidgetUnref {
    void operator()(GtkWidget* widget) const;
  };

  // Keeps the view (its widget, which owns it) for as long as the context hands it out: at the
  // end of the run the window destroys the view while the root view and the flows it started
  // live on, and a flow resumed by its dropped sheet still reads the view. Declared first: it
  // goes last, after everything below that may still reach the view.
  std::unique_ptr<GtkWidget, WidgetUnref> _viewHold;
  ProviderContainer& _container;
  engine::View& _view;
  Navigator& _navigator;
  MessageBar& _messageBar;
  std::unique_ptr<ModalLayers> _layers;
  std::unique_ptr<SheetHost> _sheets;
  std::unique_ptr<DialogHost> _dialogs;
  std::unique_ptr<Prompter> _prompter;
  std::unique_ptr<FocusInView> _focusInView;
  std::unique_ptr<Subscription> _stringsWatch;
  std::unique_ptr<Subscription> _messageRoomWatch;
};

}  // namespace kelvara
