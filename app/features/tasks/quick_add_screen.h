#pragma once

#include "app/core/ui/placeholder_page.h"

namespace kelvara {

class ScreenContext;

// The quick-add card shown instead of the shell for the quick-add route. Not built yet: shows only its symbol and name.
class QuickAddScreen final : public PlaceholderPage {
 public:
  explicit QuickAddScreen(ScreenContext& context);
};

}  // namespace kelvara
