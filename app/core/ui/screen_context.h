#pragma once

namespace kelvara {

class MessageBar;
class Navigator;
class ProviderContainer;

namespace engine {
class View;
}

// What a screen needs from the window it lives in: the provider container, the view (plugins,
// frames, overlay layer), the navigator for full pages and the message bar. The root view
// makes one and mounts it on rootNavigatorKey(); screens and flows receive it by reference.
class ScreenContext {
 public:
  ScreenContext(ProviderContainer& container, engine::View& view, Navigator& navigator, MessageBar& messageBar)
      : _container(container), _view(view), _navigator(navigator), _messageBar(messageBar) {}
  ScreenContext(const ScreenContext&) = delete;
  ScreenContext& operator=(const ScreenContext&) = delete;

  ProviderContainer& container() const { return _container; }
  engine::View& view() const { return _view; }
  Navigator& navigator() const { return _navigator; }
  MessageBar& messageBar() const { return _messageBar; }

  // Destroys the window through the window manager, which ends the run. A missing plugin or
  // a failure is logged, never raised.
  void closeApp() const;

 private:
  ProviderContainer& _container;
  engine::View& _view;
  Navigator& _navigator;
  MessageBar& _messageBar;
};

}  // namespace kelvara
