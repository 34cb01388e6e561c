#include "app/features/tasks/task_list_screen.h"

#include "app/core/painted_icon.h"
#include "app/l10n/locale_providers.h"
#include "app/base/providers/provider_container.h"
#include "app/core/ui/screen_context.h"
#include "app/l10n/app_localizations.h"

namespace kelvara {

TaskListScreen::TaskListScreen(ScreenContext& context)
    : PlaceholderPage(std::make_unique<PotatoIcon>(48), context.container().read(stringsProvider)->tabPotato()) {}

}  // namespace kelvara
