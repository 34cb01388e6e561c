#pragma once

#include <string>

namespace kelvara {

// What this build was configured with (CMake options of the same names without the prefix).
// An empty address means the feature that needs it is not offered.
struct BuildOptions {
  std::string websiteUrl;    // the product web site, without a trailing "/"
  std::string downloadsUrl;  // the host of the release manifest, without a trailing "/"
  std::string donationUrl;   // the donation page, as given
  std::string version;       // "1.0.0"
  std::string buildNumber;   // decimal text; "0" in development builds
};

const BuildOptions& buildOptions();

}  // namespace kelvara
