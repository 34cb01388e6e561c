#pragma once

#include <optional>
#include <string>

#include "app/data/sync/auth_state_snapshot.h"

namespace kelvara {

// Who owns what is written now. Repositories ask at every operation that records an owner or
// scopes a read, so a sign-in takes effect at the next statement.
class AuthSource {
 public:
  virtual ~AuthSource() = default;

  // The account state at this moment; never fails, no side effects.
  virtual AuthStateSnapshot current() const = 0;

  // The signed-in user's id, or none: rows written now carry no owner.
  std::optional<std::string> currentUserId() const { return current().userId(); }
};

}  // namespace kelvara
