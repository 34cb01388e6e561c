#pragma once

#include <memory>
#include <string>

#include "app/base/providers/provider.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {

// The language the program speaks: the settings record's `locale`, or the device language
// while the record is loading or failed to load.
extern const Provider<std::string> localeProvider;

// The texts of that language; a new object whenever the language changes.
extern const Provider<std::shared_ptr<const AppLocalizations>> stringsProvider;

// How times of day are written: the texts' language and the settings' 12-hour clock switch
// (off while the settings load or failed to load).
extern const Provider<ClockStyle> clockStyleProvider;

}  // namespace kelvara
