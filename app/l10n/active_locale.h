#pragma once

#include <optional>
#include <string>

namespace kelvara {

// The language code the program speaks: the settings record's `locale` while the record is
// available (`storedLocale` holds it, an empty text included), the device language while the
// record is still loading or failed to load (`storedLocale` empty). appStringsFor of the
// result gives the active texts.
std::string activeLocaleCode(const std::optional<std::string>& storedLocale);

}  // namespace kelvara
