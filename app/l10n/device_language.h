#pragma once

#include <string>
#include <string_view>

namespace kelvara {

// "zh" when the language of a locale name such as "zh_TW.UTF-8" is Chinese, else "en".
std::string appLanguageOfLocaleName(std::string_view localeName);

// The device's language as the program speaks it: "zh" when the language of the current
// locale (GLib's first language name: LANGUAGE, LC_ALL, LC_MESSAGES, LANG) is "zh", else "en".
std::string deviceLanguageCode();

// The device's current locale name as GLib reports it first (for example "en_US.UTF-8").
std::string deviceLocaleName();

}  // namespace kelvara
