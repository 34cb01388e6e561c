#pragma once

#include "app/core/ui/placeholder_page.h"

namespace kelvara {

class ScreenContext;

// The todo tab's page. Not built yet: shows only its symbol and name.
class TaskListScreen final : public PlaceholderPage {
 public:
  explicit TaskListScreen(ScreenContext& context);
};

}  // namespace kelvara
