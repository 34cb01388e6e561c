#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/core/demo_mode.h"
#include "app/base/providers/provider_container.h"
#include "app/shell/app_links.h"

namespace kelvara {

class AppDatabase;

namespace engine {
class View;
class WindowManager;
}

// What start-up leaves running for the rest of the process: the one provider container
// (never disposed by the program), the app links and the root view.
struct RunningApp {
  explicit RunningApp(engine::View& view) : view(view) {}
  engine::View& view;
  std::unique_ptr<ProviderContainer> container;
  std::shared_ptr<AppLinks> links;
  // The root view, kept alive with the run.
  std::shared_ptr<void> rootView;
};

// The steps of start-up that reach outside the process or are not ours to test here; each
// defaults to the program's own. Tests put recording ones in their place.
struct StartupSteps {
  DemoSwitches demo = demoSwitches();
  std::vector<Override> overrides;
  std::function<Task<void>()> migrateLegacyDataDir;
  std::function<Task<void>(AppDatabase& database, std::string language)> seedDemo;
  std::function<Task<void>()> initBackend;
  std::function<Task<void>()> prewarmBackend;
  std::function<Task<void>()> initNotifications;
  std::function<void(std::string executablePath)> initAutostart;
  std::function<Task<void>(bool enabled)> syncAutostart;
  AppLinks::EditSheetOpener openEditSheet;
  // Runs the root view on the running app (step 11).
  std::function<void(RunningApp& app)> runRootView;
  std::function<Task<void>()> autoScreenshot;
};

// The program's start-up on `view`, step by step in its fixed order; a failing step raises
// and the later steps do not run. `app` receives what is made along the way.
Task<void> runStartup(RunningApp& app, StartupSteps steps);

// Readies the window at the program's size (a larger one for the demo), centred, under
// `title`; showing it is the caller's step.
void placeWindow(engine::WindowManager& windows, const std::string& title, bool demo = false);

// The running executable's path (/proc/self/exe resolved), or "" when it cannot be read.
std::string runningExecutablePath();

}  // namespace kelvara
