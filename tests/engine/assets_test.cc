/*
 * Checks that assetsDirectory() defaults to a "data" folder beside the running executable and that
 * the KELVARA_ASSETS_DIR environment variable replaces it.
 */
#include "engine/assets.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace kelvara::engine {
namespace {

TEST(AssetsTest, TheAssetsFolderIsDataBesideTheProgramUnlessOverridden) {
  unsetenv("KELVARA_ASSETS_DIR");
  // /proc/self/exe resolves to the test binary itself, so the expected default is its directory
  // plus "/data".
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  g_autofree gchar* dir = g_path_get_dirname(exe);
  EXPECT_EQ(assetsDirectory(), std::string(dir) + "/data");

  setenv("KELVARA_ASSETS_DIR", "/tmp/some-assets", 1);
  EXPECT_EQ(assetsDirectory(), "/tmp/some-assets");
  // Unset again so later tests in the same process see the default.
  unsetenv("KELVARA_ASSETS_DIR");
}

}  // namespace
}  // namespace kelvara::engine
