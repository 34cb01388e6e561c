/*
 * Uses the stored locale when one is given, else the device language.
 */
#include "app/l10n/active_locale.h"

#include "app/l10n/device_language.h"

namespace kelvara {

std::string activeLocaleCode(const std::optional<std::string>& storedLocale) {
  return storedLocale ? *storedLocale : deviceLanguageCode();
}

}  // namespace kelvara
