#pragma once

#include "app/core/ui/placeholder_page.h"

namespace kelvara {

class ScreenContext;

// The timer tab's page. Not built yet: shows only its symbol and name.
class TimerScreen final : public PlaceholderPage {
 public:
  explicit TimerScreen(ScreenContext& context);
};

}  // namespace kelvara
