#pragma once

#include <string>
#include <string_view>

namespace kelvara {

// "zh" when the language of a locale name such as "zh_TW.UTF-8" is Chinese, else "en".
std::string appLanguageOfLocaleName(std::string_view localeName);

// The device's language as the program speaks it: "zh" when the language of the device's
// locale (startupLocaleName) is "zh", else "en".
std::string deviceLanguageCode();

// The device's current locale name as GLib reports it first (for example "en_US.UTF-8").
std::string deviceLocaleName();

// Keeps the device's locale name as it is now (GLib's first language name: LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG); the root view calls it once, before it sets LANGUAGE to the program's
// own language. Later calls keep the first value.
void keepStartupLocaleName();
// The kept device locale name, or the current one while none has been kept.
std::string startupLocaleName();

}  // namespace kelvara
