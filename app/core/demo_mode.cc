/*
 * Reads the demo-mode switches from environment variables through a lookup that callers can
 * supply, and caches the answer from the real environment for the run. Also builds the demo's
 * separate database path.
 */
#include "app/core/demo_mode.h"

#include <glib.h>

#include <charconv>

namespace kelvara {
namespace {

std::optional<std::string> firstSet(const EnvironmentLookup& lookup, const char* name, const char* fallback) {
  // Only an unset first variable falls through: KVR_LOCALE="fr" with locale="en" gives no locale,
  // because "fr" hides the fallback.
  if (auto value = lookup(name)) return value;
  return lookup(fallback);
}

std::optional<int> tabIndexOf(const std::string& text) {
  int value = -1;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole text must parse as a number from 0 to 2: "1" gives 1, while "1a", " 1", "" and "3"
  // give none.
  if (error != std::errc() || stop != end || text.empty() || value < 0 || value > 2) return std::nullopt;
  return value;
}

}  // namespace

DemoSwitches readDemoSwitches(const EnvironmentLookup& lookup) {
  DemoSwitches switches;
  // Only "1" turns it on; the fallback counts whenever the first is not "1".
  switches.seed = lookup("KVR_SEED_DEMO") == std::optional<std::string>("1") ||
                  lookup("seed") == std::optional<std::string>("1");
  if (auto locale = firstSet(lookup, "KVR_LOCALE", "locale"); locale && (*locale == "en" || *locale == "zh")) {
    switches.locale = *locale;
  }
  if (auto tab = firstSet(lookup, "KVR_INITIAL_TAB", "tab")) switches.initialTab = tabIndexOf(*tab);
  return switches;
}

const DemoSwitches& demoSwitches() {
  // A function-local static, so the environment is read once, on the first call, even when several
  // threads get there.
  static const DemoSwitches switches = readDemoSwitches([](const std::string& name) -> std::optional<std::string> {
    const char* value = g_getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  });
  return switches;
}

std::string demoDatabasePath() {
  gchar* path = g_build_filename(g_get_user_data_dir(), "com.kelvara.demo", "kelvara_db.sqlite", nullptr);
  std::string result = path;
  g_free(path);
  return result;
}

}  // namespace kelvara
