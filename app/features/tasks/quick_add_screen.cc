#include "app/features/tasks/quick_add_screen.h"

#include "app/l10n/locale_providers.h"
#include "app/base/providers/provider_container.h"
#include "app/core/ui/screen_context.h"
#include "app/l10n/app_localizations.h"

namespace kelvara {

QuickAddScreen::QuickAddScreen(ScreenContext& context)
    : PlaceholderPage(nullptr, context.container().read(stringsProvider)->plantPotato()) {}

}  // namespace kelvara
