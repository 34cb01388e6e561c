#pragma once

#include <string>

#include "app/base/task.h"

namespace kelvara {

// Where the tray picture goes: the status-notifier item, or a recorder in tests.
class TrayPictureTarget {
 public:
  virtual ~TrayPictureTarget() = default;
  // Shows the PNG at `assetPath` ("assets/…", inside the program's data folder). A picture
  // that cannot be loaded is reported by the target and never raised.
  virtual Task<void> setIconAsset(std::string assetPath) = 0;
};

}  // namespace kelvara
