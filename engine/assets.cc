/*
 * Finds the assets folder: a non-empty KELVARA_ASSETS_DIR wins, else "data" beside the executable,
 * read through /proc/self/exe.
 */
#include "engine/assets.h"

#include <glib.h>

#include <cstdlib>

namespace kelvara::engine {

std::string assetsDirectory() {
  if (const char* dir = std::getenv("KELVARA_ASSETS_DIR"); dir && *dir) return dir;
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  // When the link cannot be read, the relative "data" is taken against the working directory.
  if (!exe) return "data";
  g_autofree gchar* dir = g_path_get_dirname(exe);
  g_autofree gchar* data = g_build_filename(dir, "data", nullptr);
  return data;
}

}  // namespace kelvara::engine
