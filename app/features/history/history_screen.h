#pragma once

#include "app/core/ui/placeholder_page.h"

namespace kelvara {

class ScreenContext;

// The warehouse tab's page. Not built yet: shows only its symbol and name.
class HistoryScreen final : public PlaceholderPage {
 public:
  explicit HistoryScreen(ScreenContext& context);
};

}  // namespace kelvara
