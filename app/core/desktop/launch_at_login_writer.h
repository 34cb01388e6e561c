#pragma once

#include <string>
#include <vector>

namespace kelvara {

// Keeps a per-user autostart desktop entry, <configuration folder>/autostart/<name>.desktop, so
// the desktop session starts the program at login. Raises on any file error.
class LaunchAtLoginWriter {
 public:
  void setup(std::string appName, std::string appPath, std::vector<std::string> arguments);

  // Writes the entry (its folder made if missing), replacing an earlier one.
  void enable() const;
  // Deletes the entry if there is one, and the one earlier builds wrote under
  // $HOME/.config/autostart whatever XDG_CONFIG_HOME said.
  void disable() const;

  // $XDG_CONFIG_HOME/autostart/<name>.desktop, or $HOME/.config/autostart/<name>.desktop when
  // XDG_CONFIG_HOME is unset, empty or relative; raises when that needs HOME and it is unset
  // or empty. Read from the environment on every call (GLib keeps its first answer).
  std::string entryPath() const;
  // The entry's content, each line ended by a line feed.
  std::string entryContent() const;

 private:
  std::string _appName;
  std::string _appPath;
  std::vector<std::string> _arguments;
};

// One argument of an Exec line as the Desktop Entry rules want it: as it is when it holds no
// reserved character, else in double quotes with `"`, `` ` ``, `$` and `\` escaped; "%"
// doubled either way; then with the key-file string escapes.
std::string desktopExecArgument(const std::string& argument);

}  // namespace kelvara
