#pragma once

#include "app/core/ui/placeholder_page.h"

namespace kelvara {

class ScreenContext;

// The settings page, pushed over the shell. Not built yet: shows only its symbol and name.
class SettingsScreen final : public PlaceholderPage {
 public:
  explicit SettingsScreen(ScreenContext& context);
};

}  // namespace kelvara
