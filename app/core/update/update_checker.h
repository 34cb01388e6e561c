#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/base/task.h"
#include "app/core/update/update_manifest.h"

namespace kelvara {

// Asks the downloads host once whether a newer build than the running one exists. The check
// is silent: every failure writes one diagnostic line ("Update check skipped: …") and counts
// as no update; a build number of 0 (development builds) and a missing host ask nothing.
class UpdateChecker {
 public:
  static constexpr std::chrono::milliseconds kTimeLimit{5000};

  // `baseUrl` without a trailing "/" (empty: no check); `buildNumber` the running build as
  // decimal text (unreadable counts as 0); `timeLimit` for the whole response.
  UpdateChecker(std::string baseUrl, std::string buildNumber, std::chrono::milliseconds timeLimit = kTimeLimit);

  // GET base + "/latest/manifest.json": a 200 answer holding a JSON object that names a newer
  // build gives its record; anything else none. Never raises.
  Task<std::optional<UpdateRecord>> check() const;

 private:
  std::string _baseUrl;
  std::string _buildNumber;
  std::chrono::milliseconds _timeLimit;
};

// The process's checker, over this build's downloads host and build number.
const UpdateChecker& updateChecker();

}  // namespace kelvara
