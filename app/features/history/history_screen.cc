#include "app/features/history/history_screen.h"

#include "app/core/painted_icon.h"
#include "app/l10n/locale_providers.h"
#include "app/base/providers/provider_container.h"
#include "app/core/ui/screen_context.h"
#include "app/l10n/app_localizations.h"

namespace kelvara {

HistoryScreen::HistoryScreen(ScreenContext& context)
    : PlaceholderPage(std::make_unique<BasketIcon>(48), context.container().read(stringsProvider)->tabWarehouse()) {}

}  // namespace kelvara
