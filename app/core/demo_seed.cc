/*
 * Seeds the demo database by storing `language` as the "locale" setting through a repository
 * opened on it.
 */
#include "app/core/demo_seed.h"

#include "app/data/local/app_database.h"
#include "app/data/repositories/settings_repository.h"

namespace kelvara {

Task<void> seedDemoDatabase(AppDatabase& database, std::string language) {
  SettingsRepository settings(database);
  co_await settings.setString("locale", std::move(language));
}

}  // namespace kelvara
