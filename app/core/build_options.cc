/*
 * Builds the process's build options once, on first call, from compile-time definitions, trimming
 * trailing slashes off the web site and downloads addresses.
 */
#include "app/core/build_options.h"

#include <string_view>

namespace kelvara {
namespace {

std::string withoutTrailingSlashes(std::string_view address) {
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  return std::string(address);
}

}  // namespace

const BuildOptions& buildOptions() {
  static const BuildOptions options{withoutTrailingSlashes(KELVARA_WEBSITE_URL),
                                    withoutTrailingSlashes(KELVARA_DOWNLOADS_URL), KELVARA_DONATION_URL,
                                    KELVARA_VERSION, KELVARA_BUILD_NUMBER};
  return options;
}

}  // namespace kelvara
