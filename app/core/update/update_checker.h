#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/base/task.h"
#include "app/core/update/update_manifest.h"

namespace kelvara {

// Asks the downloads host once whether a newer build than the running one exists. The check
// is silent: every failure writes one diagnostic line ("Update check skipped: …") and counts
// as no update; a build number of 0 (development builds) and a missing host ask nothing. Only
// https addresses that name a host are asked, redirects included: a downloads address of
// another scheme or without a host asks nothing and says so once. A manifest over 64 KiB is
// refused unread.
class UpdateChecker {
 public:
  static constexpr std::chrono::milliseconds kTimeLimit{5000};

  // `baseUrl` without a trailing "/" (empty: no check); `buildNumber` the running build as
  // decimal text (unreadable counts as 0); `timeLimit` for the whole response;
  // `trustedCertificates` a PEM file of the authorities to trust instead of the system's
  // (empty: the system's).
  UpdateChecker(std::string baseUrl, std::string buildNumber, std::chrono::milliseconds timeLimit = kTimeLimit,
                std::string trustedCertificates = {});

  // GET base + "/latest/manifest.json": a 200 answer holding a JSON object that names a newer
  // build gives its record; anything else none. Never raises.
  Task<std::optional<UpdateRecord>> check() const;

 private:
  std::string _baseUrl;
  std::string _buildNumber;
  std::chrono::milliseconds _timeLimit;
  std::string _trustedCertificates;
  std::shared_ptr<bool> _addressRefusalLogged = std::make_shared<bool>(false);
};

// The process's checker, over this build's downloads host and build number.
const UpdateChecker& updateChecker();

}  // namespace kelvara
