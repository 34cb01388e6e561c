#pragma once

#include <optional>
#include <string>

#include "engine/plugin_interfaces.h"

namespace kelvara::plugins {

// Why `url` may not be opened, or nothing when it may: only absolute http and https links
// with a host, and mailto links, go to the desktop's handlers.
std::optional<std::string> refusalForUrl(const std::string& url);

// Opens links with the desktop's default handler for their scheme (GIO).
class UrlLauncherPlugin : public engine::UrlLauncher {
 public:
  void launch(const std::string& url, std::function<void(engine::LaunchResult)> done) override;
};

void registerUrlLauncherPlugin(engine::PluginRegistrar& registrar);

}  // namespace kelvara::plugins
