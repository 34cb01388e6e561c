#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/core/home_widget/home_widget_bridge.h"
#include "app/base/providers/provider_container.h"

namespace kelvara {

// What the widget's background routine runs on besides its link.
struct HomeWidgetBackgroundSetup {
  HomeWidgetBridge bridge;
  // The database file to open a connection of its own on; empty: the program's file.
  std::string databasePath;
  // Added to the routine's own provider container (tests: time, account, reminders).
  std::vector<Override> overrides;
};

// Carries out one action of the widget's buttons, given as the link's host:
// "toggle_timer", "cancel_timer", "toggle_task" (the todo's id as the path) and
// "refresh_widget"; any other link, or none, does nothing. The routine works on a database
// connection and repositories of its own, then writes the widget's data afresh from the
// stored timer keys and the owner's open todos. Its database is closed whatever happens; a
// failure is raised after that. Nothing on this desktop calls it: no widget exists.
Task<void> homeWidgetBackgroundCallback(std::optional<std::string> link, HomeWidgetBackgroundSetup setup);

}  // namespace kelvara
