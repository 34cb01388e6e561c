#pragma once

#include <memory>

#include "app/base/providers/provider.h"
#include "app/data/repositories/pomodoro_repository.h"
#include "app/data/repositories/profile_repository.h"
#include "app/data/repositories/session_attribution_repository.h"
#include "app/data/repositories/settings_repository.h"

namespace kelvara {

// The container's one repository of each kind, built on first use over the watched database
// (and, where they take them, the watched account facade, clock and scheduler). What they
// were built on stays alive as long as they do.
extern const Provider<std::shared_ptr<SettingsRepository>> settingsRepoProvider;
extern const Provider<std::shared_ptr<PomodoroRepository>> pomodoroRepoProvider;
extern const Provider<std::shared_ptr<SessionAttributionRepository>> sessionAttributionRepoProvider;
extern const Provider<std::shared_ptr<ProfileRepository>> profileRepoProvider;

}  // namespace kelvara
