#pragma once

#include <optional>
#include <string>

#include "app/data/backend/auth_session.h"

namespace kelvara {

// The signed-in session kept across runs: one JSON file, readable by its owner only (mode 0600),
// replaced atomically so a crash leaves the old or the new session, never half of one.
class SessionStore {
 public:
  explicit SessionStore(std::string path) : _path(std::move(path)) {}

  // The stored session; none when there is no file. A file that cannot be read or parsed is
  // logged once (never its content) and counts as signed out.
  std::optional<AuthSession> load() const;
  // Raises std::runtime_error when the file cannot be written.
  void save(const AuthSession& session) const;
  void remove() const;

  const std::string& path() const { return _path; }

 private:
  std::string _path;
};

// g_get_user_data_dir() + "/com.kelvara/auth_session.json".
std::string defaultSessionFilePath();

}  // namespace kelvara
