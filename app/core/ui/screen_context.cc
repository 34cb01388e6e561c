#include "app/core/ui/screen_context.h"

#include "app/base/log.h"
#include "engine/plugin_interfaces.h"
#include "engine/view.h"

namespace kelvara {

void ScreenContext::closeApp() const {
  runGuarded("Closing the window", [this] {
    if (auto windows = _view.registry().find<engine::WindowManager>()) windows->destroy();
  });
}

}  // namespace kelvara
