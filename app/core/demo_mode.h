#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kelvara {

// Demo mode's switches, read from the environment.
struct DemoSwitches {
  bool seed = false;                  // start on the demo data set
  std::optional<std::string> locale;  // "en" or "zh"
  std::optional<int> initialTab;      // 0, 1 or 2

  bool operator==(const DemoSwitches&) const = default;
};

// A variable's value, or none when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// KVR_SEED_DEMO == "1", else seed == "1"; KVR_LOCALE, else locale ("en" or "zh", anything else
// none); KVR_INITIAL_TAB, else tab (a whole number 0 to 2, anything else none). A fallback
// variable is read only when the first one is not set.
DemoSwitches readDemoSwitches(const EnvironmentLookup& lookup);

// The process's switches, read once at first use and kept for the run.
const DemoSwitches& demoSwitches();
inline bool kDemoSeed() { return demoSwitches().seed; }
inline const std::optional<std::string>& kDemoLocale() { return demoSwitches().locale; }
inline const std::optional<int>& kDemoInitialTab() { return demoSwitches().initialTab; }

// The demo's own database file, away from the user's data:
// $XDG_DATA_HOME/com.kelvara.demo/kelvara_db.sqlite.
std::string demoDatabasePath();

}  // namespace kelvara
