/*
 * Runs the program's start-up as one coroutine: legacy data migration, the provider container
 * (with a demo database first when seeding), the demo seed, the saved settings and their language,
 * backend and notification set-up outside the demo, the window, the tray and autostart, the deep
 * links, then the root view. Every step that reaches outside comes from StartupSteps, and
 * fillDefaults fills only the empty ones, so tests can swap them one by one. Awaited steps run in
 * order and a throw stops all later ones; the backend warm-up and the demo screenshot are detached
 * instead.
 */
#include "app/shell/startup.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "app/base/log.h"
#include "app/core/demo_seed.h"
#include "app/core/desktop/autostart_service.h"
#include "app/core/desktop/legacy_data_dir.h"
#include "app/core/notifications/notification_service.h"
#include "app/core/platform_hooks.h"
#include "app/core/initial_tab_provider.h"
#include "app/data/local/database_provider.h"
#include "app/data/repositories/repository_providers.h"
#include "app/core/tray/linux_sni_tray.h"
#include "app/data/repositories/settings_repository.h"
#include "app/data/sync/supabase_service.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/demo_screenshot.h"
#include "app/shell/window_actions.h"
#include "engine/view.h"

namespace kelvara {
namespace {

// The demo window is larger than the usual one; the minimum holds for both.
constexpr engine::Size kWindowSize{360, 700};
constexpr engine::Size kDemoWindowSize{420, 820};
constexpr engine::Size kMinimumWindowSize{300, 500};

// openEditSheet and runRootView are not filled here: the first goes to AppLinks as given, the
// second is skipped when empty.
void fillDefaults(StartupSteps& steps) {
  if (!steps.migrateLegacyDataDir) steps.migrateLegacyDataDir = migrateLegacyLinuxDataDir;
  if (!steps.seedDemo) steps.seedDemo = seedDemoDatabase;
  if (!steps.initBackend) steps.initBackend = [] { return SupabaseService::instance().init(); };
  if (!steps.prewarmBackend) steps.prewarmBackend = [] { return SupabaseService::instance().prewarm(); };
  if (!steps.initNotifications) steps.initNotifications = [] { return NotificationService::instance().initForStartup(); };
  if (!steps.initAutostart) {
    steps.initAutostart = [](std::string path) { AutostartService::instance().init(std::move(path)); };
  }
  if (!steps.syncAutostart) steps.syncAutostart = [](bool enabled) { return AutostartService::instance().sync(enabled); };
  if (!steps.autoScreenshot) steps.autoScreenshot = maybeAutoScreenshot;
}

// The demo's own folder (0700), so the seed never touches the user's data.
Override demoDatabase() {
  const std::string path = demoDatabasePath();
  gchar* folder = g_path_get_dirname(path.c_str());
  // errno is read right after the call, before g_free or the string copy can change it.
  const int rc = g_mkdir_with_parents(folder, 0700);
  const int error = errno;
  std::string name = folder;
  g_free(folder);
  // Throws before the container exists, so start-up stops before anything is seeded.
  if (rc != 0) throw std::runtime_error("Cannot create the demo data directory " + name + ": " + std::strerror(error));
  return dbProviderAt(path);
}

}  // namespace

std::string runningExecutablePath() {
  gchar* path = g_file_read_link("/proc/self/exe", nullptr);
  // A null result, when the link cannot be read, becomes the empty string.
  std::string result = path ? path : "";
  g_free(path);
  return result;
}

void placeWindow(engine::WindowManager& windows, const std::string& title, bool demo) {
  windows.ensureInitialized();
  windows.setSize(demo ? kDemoWindowSize : kWindowSize);
  windows.setMinimumSize(kMinimumWindowSize);
  windows.center();
  windows.setTitle(title);
}

Task<void> runStartup(RunningApp& app, StartupSteps steps) {
  fillDefaults(steps);
  const DemoSwitches demo = steps.demo;

  co_await steps.migrateLegacyDataDir();

  std::vector<Override> overrides = steps.overrides;
  // The demo database override goes ahead of any overrides the caller passed.
  if (demo.seed) overrides.insert(overrides.begin(), demoDatabase());
  app.container = std::make_unique<ProviderContainer>(std::move(overrides));
  ProviderContainer& container = *app.container;

  if (demo.seed) {
    std::shared_ptr<AppDatabase> database = container.read(dbProvider);
    // The seed is written in the demo's language, or "en" when none is set.
    std::string language = demo.locale.value_or("en");
    co_await steps.seedDemo(*database, std::move(language));
    if (demo.initialTab) container.notifier(pendingInitialTabProvider).setState(*demo.initialTab);
  }

  std::shared_ptr<SettingsRepository> settingsRepository = container.read(settingsRepoProvider);
  const AppSettings settings = co_await settingsRepository->load();
  std::shared_ptr<const AppLocalizations> strings = appStringsFor(settings.locale);
  // Notification texts follow the saved language from here on.
  NotificationService::instance().setLanguageCode(settings.locale);

  if (!demo.seed) {
    co_await steps.initBackend();
    // Not awaited: the warm-up runs alongside the later steps.
    detach(steps.prewarmBackend(), "Backend warm-up");
    // Awaited: the catch-up of missed reminders after the first frame needs the bus.
    co_await steps.initNotifications();
  }

  auto windows = app.view.registry().require<engine::WindowManager>();
  placeWindow(*windows, windowTitleFor(*strings), demo.seed);
  windows->show();

  if (!demo.seed) {
    // Tray and autostart are set up outside the demo only; a tray failure is swallowed inside
    // startTrayItem.
    co_await startTrayItem(container, windows, strings);
    // The autostart entry gets the resolved executable path, then follows the saved setting.
    steps.initAutostart(runningExecutablePath());
    co_await steps.syncAutostart(settings.autostart);
    [[maybe_unused]] WindowsProtocolService& protocol = windowsProtocolService;
  }

  app.links = std::make_shared<AppLinks>(container, steps.openEditSheet);
  std::shared_ptr<engine::AppBridge> bridge = app.view.registry().find<engine::AppBridge>();
  // Deep links are set up once the window exists and before the root view runs.
  co_await app.links->_initDeepLinks(std::move(bridge));

  if (steps.runRootView) steps.runRootView(app);

  // The screenshot is detached as the very last step, after the root view has been run.
  if (demo.seed) detach(steps.autoScreenshot(), "Demo screenshot");
}

}  // namespace kelvara
