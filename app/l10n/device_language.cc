#include "app/l10n/device_language.h"

#include <glib.h>

#include "app/l10n/app_localizations.h"

namespace kelvara {

std::string appLanguageOfLocaleName(std::string_view localeName) {
  return languageCodeOfLocale(localeName) == "zh" ? "zh" : "en";
}

std::string deviceLanguageCode() { return appLanguageOfLocaleName(deviceLocaleName()); }

std::string deviceLocaleName() {
  const gchar* const* names = g_get_language_names();
  return names && names[0] ? names[0] : "C";
}

}  // namespace kelvara
