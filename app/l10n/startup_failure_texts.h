#pragma once

#include <string>

#include "app/l10n/app_localizations.h"

namespace kelvara {

// Why the program could not start, as far as a person can act on it.
enum class StartupFailureReason {
  notADatabase,  // the data file is some other kind of file, or its header is damaged
  damaged,       // the data file is a database with parts missing or unreadable
  locked,        // another program kept the data file locked
  diskFull,      // no room left on the disk for the data file
  noAccess,      // the data file or its folder cannot be opened or written
  otherStoreFailure,
  otherFailure,  // not the data file: something else of the start-up
};

// The texts of the start-up failure window in the language of `strings`, naming the program
// by its title there ("Kelvara", "凯瓦拉").
struct StartupFailureTexts {
  std::string heading;
  std::string cause;
  std::string fileLabel;
  std::string leftAsItWas;
  std::string advice;
  std::string detailsLabel;
  std::string close;
};
StartupFailureTexts startupFailureTexts(const AppLocalizations& strings, StartupFailureReason reason);

}  // namespace kelvara
