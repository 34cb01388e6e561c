#include "app/l10n/device_language.h"

#include <glib.h>

#include <optional>

#include "app/data/models/app_settings.h"

namespace kelvara {

// One rule for the device language, shared with the settings record.
std::string appLanguageOfLocaleName(std::string_view localeName) { return localeCodeOfLanguageName(localeName); }

std::string deviceLanguageCode() { return deviceLocaleCode(); }

std::string deviceLocaleName() {
  const gchar* const* names = g_get_language_names();
  return names && names[0] ? names[0] : "C";
}

namespace {
std::optional<std::string>& keptLocaleName() {
  static std::optional<std::string> name;  // set once on the UI thread, then only read
  return name;
}
}  // namespace

void keepStartupLocaleName() {
  if (!keptLocaleName()) keptLocaleName() = deviceLocaleName();
}

std::string startupLocaleName() { return keptLocaleName() ? *keptLocaleName() : deviceLocaleName(); }

}  // namespace kelvara
