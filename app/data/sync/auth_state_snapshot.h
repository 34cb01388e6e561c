#pragma once

#include <optional>
#include <string>

namespace kelvara {

// The signed-in account as the backend's authentication reports it. `id` is the owner id
// written into rows; `email` is shown in the account section.
struct AuthUser {
  std::string id;
  std::optional<std::string> email;

  bool operator==(const AuthUser&) const = default;
};

// Whether a backend is configured (its connection set up) and who is signed in, at one moment.
struct AuthStateSnapshot {
  bool configured = false;
  std::optional<AuthUser> user;

  std::optional<std::string> userId() const {
    return user ? std::optional<std::string>(user->id) : std::nullopt;
  }

  bool operator==(const AuthStateSnapshot&) const = default;
};

}  // namespace kelvara
