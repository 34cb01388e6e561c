#include "app/core/navigation/root_navigator_key.h"

namespace kelvara {

ScreenContextKey& rootNavigatorKey() {
  // Left alive on purpose: nothing may outlive it at exit.
  static ScreenContextKey& key = *new ScreenContextKey();
  return key;
}

}  // namespace kelvara
