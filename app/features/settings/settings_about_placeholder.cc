// Stands in for the about screen until it is built; that screen's source defines
// makeAboutScreen instead, and this file goes.
#include <gtkmm/label.h>

#include "app/base/providers/provider_container.h"
#include "app/core/ui/screen_context.h"
#include "app/features/settings/settings_about_link.h"
#include "app/l10n/locale_providers.h"

namespace kelvara {

std::unique_ptr<Gtk::Widget> makeAboutScreen(ScreenContext& context) {
  auto page = std::make_unique<Gtk::Label>(context.container().read(stringsProvider)->settingsAbout());
  page->set_name("about-placeholder");
  page->set_hexpand(true);
  page->set_vexpand(true);
  return page;
}

}  // namespace kelvara
