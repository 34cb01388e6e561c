#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/data/models/app_settings.h"
#include "app/l10n/app_localizations.h"

namespace kelvara {

// The desktop notification posted when a period ends.
struct PeriodEndAlert {
  std::string title;
  std::string body;

  bool operator==(const PeriodEndAlert&) const = default;
};

// The notify mode that governs the end of a period: after work `pomodoroNotifyMode`; after a
// break `breakNotifyMode` when the modes are split and one is set, else `pomodoroNotifyMode`.
std::string_view periodEndNotifyMode(const AppSettings& settings, bool wasWork);

// The notification for the end of a period, or none when its notify mode is not "system".
// The user's own title and body are used as stored when not empty; otherwise the built-in
// texts in the language of `strings`.
std::optional<PeriodEndAlert> periodEndAlert(const AppSettings& settings, bool wasWork,
                                             const AppLocalizations& strings);

}  // namespace kelvara
