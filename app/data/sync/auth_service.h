#pragma once

#include "app/base/task.h"
#include "app/base/value_stream.h"
#include "app/data/sync/auth_source.h"
#include "app/data/sync/auth_state_snapshot.h"

namespace kelvara {

// The account facade that screens and repositories share (one per provider container).
class AuthService : public AuthSource {
 public:
  // The account state now, then again after every authentication event of the backend.
  virtual ValueStream<AuthStateSnapshot> watch() const = 0;

  // Ends the session on the backend and here; without a backend does nothing.
  virtual Task<void> signOut() = 0;
  // Deletes the account on the backend, then signs out; raises when the backend refuses, and
  // the user stays signed in. Without a backend does nothing.
  virtual Task<void> deleteAccount() = 0;
};

}  // namespace kelvara
