/*
 * Makes a uniquely named directory under the system temporary folder for a test and removes the
 * whole tree on destruction. Paths inside it are built by joining strings, and write() creates
 * missing parent folders before replacing a file's content.
 */
#include "tests/support/temp_dir.h"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kelvara::testing {

TempDir::TempDir() {
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* path = g_dir_make_tmp("kelvara-test-XXXXXX", &error);
  // `error` is always set when no path comes back, and both are released by the auto cleanups on
  // every path, including the throw.
  if (!path) throw std::runtime_error(std::string("cannot make a temporary directory: ") + error->message);
  _path = path;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(_path, ignored);
}

std::string TempDir::file(std::string_view relative) const { return _path + "/" + std::string(relative); }

std::string TempDir::prepareFile(std::string_view relative) const {
  const std::filesystem::path full = std::filesystem::path(_path) / std::string(relative);
  std::filesystem::create_directories(full.parent_path());
  return full.string();
}

void TempDir::write(std::string_view relative, const std::string& content) const {
  // trunc replaces any existing content. A failure is detected through the stream state after the
  // write.
  std::ofstream out(prepareFile(relative), std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + file(relative));
}

}  // namespace kelvara::testing
