#include "app/l10n/device_language.h"

#include <glib.h>

#include <optional>

namespace kelvara {

std::string appLanguageOfLocaleName(std::string_view localeName) {
  const std::string_view language = localeName.substr(0, localeName.find_first_of("_.@-"));
  return language == "zh" ? "zh" : "en";
}

// The locale the device started the program with: the program later points LANGUAGE at its
// own language for the toolkit's texts, and reading that back would make the program's first
// language the device's for good.
std::string deviceLanguageCode() { return appLanguageOfLocaleName(startupLocaleName()); }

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
