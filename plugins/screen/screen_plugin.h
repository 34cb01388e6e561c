#pragma once

#include <gtk/gtk.h>

#include "engine/plugin_interfaces.h"

namespace kelvara::plugins {

// The monitor showing `window` (when it has been realised), else the primary monitor, else
// the first one. `window` may be null.
engine::Display displayForWindow(GtkWindow* window);
// The monitor nearest to `rect` (by its centre) on the display of `window`.
engine::Display displayNearest(GtkWindow* window, engine::Rect rect);

class ScreenPlugin : public engine::ScreenGeometry {
 public:
  explicit ScreenPlugin(GtkWindow* window);
  ~ScreenPlugin() override;

  engine::Display currentDisplay() const override;

 private:
  GtkWindow* _window;  // weak: null once destroyed
};

void registerScreenPlugin(engine::PluginRegistrar& registrar);

}  // namespace kelvara::plugins
