/*
 * The settings screen's About row: the constructor builds the row's widgets once, then watches the
 * strings and the available update. Each change stores the new value and calls render, which takes
 * the title, the badge's visibility and its tooltip from aboutTileView. A click pushes the about
 * screen onto the navigator.
 */
#include "app/features/settings/about_tile.h"

#include "app/base/providers/provider_container.h"
#include "app/core/theme_css.h"
#include "app/core/ui/navigator.h"
#include "app/core/ui/screen_context.h"
#include "app/core/update/available_update_provider.h"
#include "app/features/settings/about_view_model.h"
#include "app/features/settings/settings_about_link.h"
#include "app/l10n/app_localizations_zh.h"
#include "app/data/repositories/locale_providers.h"

namespace kelvara {

AboutTile::AboutTile(ScreenContext& context) : _context(context) {
  set_name("about-tile");
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class(theme_class::listTile);
  _info.set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_BUTTON);
  _info.set_pixel_size(24);
  _title.set_xalign(0);
  _title.get_style_context()->add_class(textStyleClass(TextStyleRole::bodyLarge));
  _badge.set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON);
  _badge.set_pixel_size(20);
  _badge.set_name("about-tile-badge");
  // Without this, show_all below would reveal the badge too; render alone decides whether it
  // shows.
  _badge.set_no_show_all(true);  // shown only while an update is known
  _badge.get_style_context()->add_class("kv-about-accent");
  _chevron.set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  _chevron.set_pixel_size(20);
  _row.set_margin_start(8);
  _row.set_margin_end(8);
  _row.set_margin_top(6);
  _row.set_margin_bottom(6);
  _row.pack_start(_info, Gtk::PACK_SHRINK);
  _row.pack_start(_title, Gtk::PACK_EXPAND_WIDGET);
  _end.pack_start(_badge, Gtk::PACK_SHRINK);
  _end.pack_start(_chevron, Gtk::PACK_SHRINK);
  _row.pack_start(_end, Gtk::PACK_SHRINK);
  add(_row);
  show_all();

  // Each watch keeps its own value, so render always uses the latest strings together with the
  // latest update.
  _stringsWatch = context.container().watch(stringsProvider, [this](const std::shared_ptr<const AppLocalizations>& s) {
    _strings = s;
    render();
  });
  _updateWatch = context.container().watch(availableUpdateProvider,
                                           [this](const AsyncValue<std::optional<UpdateRecord>>& value) {
                                             // Loading and error both count as no update, so the
                                             // badge stays hidden until the check has a result.
                                             _update = value.hasValue() ? *value.value() : std::nullopt;
                                             render();
                                           });
  signal_clicked().connect([this] {
    // The navigator gets a function rather than a text, so the pushed screen's title follows
    // whichever strings it passes in, Chinese or English.
    _context.navigator().push(makeAboutScreen(_context), {.title = [](const AppLocalizations& strings) {
                                return aboutScreenTitle(isChineseStrings(strings));
                              }});
  });
}

void AboutTile::render() {
  // Until the first strings arrive nothing is drawn; an update that comes earlier is kept in
  // _update and used by the first render that has strings.
  if (!_strings) return;
  const AboutTileView view = aboutTileView(*_strings, _update);
  _title.set_text(view.title);
  _badge.set_visible(view.updateBadge);
  _badge.set_tooltip_text(view.badgeTooltip);
  // The badge is only an icon, so its accessible name carries the tooltip text for screen readers.
  if (auto accessible = _badge.get_accessible()) accessible->set_name(view.badgeTooltip);
}

}  // namespace kelvara
