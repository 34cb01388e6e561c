/*
 * Turns the settings record into the active locale code, the localized texts for that code and the
 * clock style. Each provider watches the one before it, so a change of language or of the 12-hour
 * switch rebuilds what depends on it.
 */
#include "app/data/repositories/locale_providers.h"

#include <optional>

#include "app/data/repositories/settings_providers.h"
#include "app/l10n/active_locale.h"

namespace kelvara {

const Provider<std::string> localeProvider{"locale", [](Ref& ref) {
  // value(), not current(): a failed load speaks the device language instead of failing.
  const std::optional<AppSettings>& settings = ref.watch(settingsProvider).value();
  // A record that is absent (loading or failed) passes no locale, and activeLocaleCode then
  // chooses the language.
  return activeLocaleCode(settings ? std::optional<std::string>(settings->locale) : std::nullopt);
}};

const Provider<std::shared_ptr<const AppLocalizations>> stringsProvider{
    "strings", [](Ref& ref) { return appStringsFor(ref.watch(localeProvider)); }};

const Provider<ClockStyle> clockStyleProvider{"clockStyle", [](Ref& ref) {
  const std::optional<AppSettings>& settings = ref.watch(settingsProvider).value();
  // The locale name comes from the texts rather than the settings, so it matches the language in
  // use. The 12-hour switch counts as off until a record is available.
  return ClockStyle{ref.watch(stringsProvider)->localeName(), settings && settings->use12HourFormat};
}};

}  // namespace kelvara
