#include "app/shell/demo_screenshot.h"

namespace kelvara {

Task<void> maybeAutoScreenshot() { return readyTask(); }

}  // namespace kelvara
