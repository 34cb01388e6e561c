#include "app/core/desktop/legacy_data_dir.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <optional>

#include "app/data/local/app_database.h"

namespace kelvara {
namespace {

constexpr char kLegacyApplicationId[] = "com.vostrel.kelvara";

// Whether the folder has no entry (not looking deeper); none when it cannot be listed.
std::optional<bool> folderIsEmpty(const std::string& path) {
  GDir* dir = g_dir_open(path.c_str(), 0, nullptr);
  if (!dir) return std::nullopt;
  const bool empty = g_dir_read_name(dir) == nullptr;
  g_dir_close(dir);
  return empty;
}

}  // namespace

void migrateLegacyDataDir(const std::string& applicationSupportDir) {
  g_autofree gchar* parent = g_path_get_dirname(applicationSupportDir.c_str());
  g_autofree gchar* legacy = g_build_filename(parent, kLegacyApplicationId, nullptr);
  if (!g_file_test(legacy, G_FILE_TEST_IS_DIR)) return;
  if (g_file_test(applicationSupportDir.c_str(), G_FILE_TEST_EXISTS)) {
    // Any entry, or a listing that fails: the current data wins.
    if (folderIsEmpty(applicationSupportDir) != true) return;
    if (g_rmdir(applicationSupportDir.c_str()) != 0) return;
  }
  g_rename(legacy, applicationSupportDir.c_str());
}

Task<void> migrateLegacyLinuxDataDir() {
  g_autofree gchar* current =
      g_build_filename(g_get_user_data_dir(), std::string(kApplicationSupportFolder).c_str(), nullptr);
  migrateLegacyDataDir(current);
  co_return;
}

}  // namespace kelvara
