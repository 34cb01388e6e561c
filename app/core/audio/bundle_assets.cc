/*
 * Resolves /proc/self/exe to find a "data" folder beside the running executable.
 */
#include "app/core/audio/bundle_assets.h"

#include <glib.h>

#include <memory>

namespace kelvara {

std::string bundleDataDirectory() {
  // Each GLib string is owned by a pointer that frees it with g_free.
  std::unique_ptr<gchar, decltype(&g_free)> exe(g_file_read_link("/proc/self/exe", nullptr), &g_free);
  if (!exe) return {};
  std::unique_ptr<gchar, decltype(&g_free)> dir(g_path_get_dirname(exe.get()), &g_free);
  std::unique_ptr<gchar, decltype(&g_free)> data(g_build_filename(dir.get(), "data", nullptr), &g_free);
  return data.get();
}

}  // namespace kelvara
