/*
 * Writes and removes the per-user autostart desktop entry. Exec arguments get Desktop Entry
 * quoting first and key-file string escaping last, since a reader undoes the escapes before it
 * parses the quotes. The entry path is worked out from the environment on every call, and each
 * file failure is raised as std::runtime_error with the system's message.
 */
#include "app/core/desktop/launch_at_login_writer.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace kelvara {
namespace {

// Characters that make the Desktop Entry rules require quoting, control characters included.
bool isReserved(unsigned char c) {
  return c < 0x20 || c == 0x7f || std::string_view(" \"'\\><~|&;$*?#()`").find(static_cast<char>(c)) !=
                                      std::string_view::npos;
}

std::runtime_error fileError(const std::string& what, int error) {
  return std::runtime_error(what + ": " + g_strerror(error));
}

// The key-file string escapes of a value: backslash, line feed, tab, carriage return.
std::string keyFileEscaped(const std::string& value) {
  std::string escaped;
  for (char c : value) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string homeConfigFolder() {
  const char* home = g_getenv("HOME");
  if (!home || !*home) throw std::runtime_error("HOME is not set");
  return std::string(home) + "/.config";
}

// The base-directory rules ignore a relative XDG_CONFIG_HOME.
std::string configFolder() {
  const char* configured = g_getenv("XDG_CONFIG_HOME");
  // g_path_is_absolute rejects an empty value too, so empty and relative settings both fall back
  // to HOME.
  if (configured && g_path_is_absolute(configured)) return configured;
  return homeConfigFolder();
}

void unlinkIfPresent(const std::string& path) {
  // A missing file is not an error, so deleting an entry that is not there succeeds.
  if (g_unlink(path.c_str()) != 0 && errno != ENOENT) throw fileError("cannot delete " + path, errno);
}

}  // namespace

std::string desktopExecArgument(const std::string& argument) {
  // An empty argument counts as reserved, so it is written as "" and does not vanish between
  // spaces.
  bool reserved = argument.empty();
  for (unsigned char c : argument) reserved = reserved || isReserved(c);
  std::string quoted;
  if (reserved) quoted += '"';
  for (char c : argument) {
    // Inside quotes only these four characters need a backslash; "/opt/My App" just gains the
    // surrounding quotes.
    if (reserved && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';  // a lone "%" would start a field code
  }
  if (reserved) quoted += '"';
  // Key-file escaping comes last: "a$b" is quoted to "a\$b" and written as "a\\$b", which the
  // reader turns back before parsing Exec.
  return keyFileEscaped(quoted);
}

void LaunchAtLoginWriter::setup(std::string appName, std::string appPath, std::vector<std::string> arguments) {
  _appName = std::move(appName);
  _appPath = std::move(appPath);
  _arguments = std::move(arguments);
}

std::string LaunchAtLoginWriter::entryPath() const { return configFolder() + "/autostart/" + _appName + ".desktop"; }

std::string LaunchAtLoginWriter::entryContent() const {
  std::string exec = desktopExecArgument(_appPath);
  for (const auto& argument : _arguments) exec += " " + desktopExecArgument(argument);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + _appName + "\n"
         "Comment=" + _appName + " startup script\n"
         "Exec=" + exec + "\n"
         "StartupNotify=false\n"
         "Terminal=false\n";
}

void LaunchAtLoginWriter::enable() const {
  const std::string path = entryPath();
  g_autofree gchar* folder = g_path_get_dirname(path.c_str());
  // Mode 0755 applies only to folders this creates; existing ones keep their own.
  if (g_mkdir_with_parents(folder, 0755) != 0) throw fileError(std::string("cannot create ") + folder, errno);
  const std::string content = entryContent();
  GError* error = nullptr;
  // g_file_set_contents writes through a temporary file and a rename, so an earlier entry is
  // replaced whole.
  if (!g_file_set_contents(path.c_str(), content.data(), static_cast<gssize>(content.size()), &error)) {
    std::runtime_error failure(error->message);
    g_error_free(error);
    throw failure;
  }
}

void LaunchAtLoginWriter::disable() const {
  unlinkIfPresent(entryPath());
  const char* home = g_getenv("HOME");
  // When XDG_CONFIG_HOME is unset both paths are the same, and the second delete meets a missing
  // file, which is ignored.
  if (home && *home) unlinkIfPresent(homeConfigFolder() + "/autostart/" + _appName + ".desktop");
}

}  // namespace kelvara
