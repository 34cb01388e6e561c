#pragma once

#include "app/base/value_stream.h"
#include "app/data/sync/auth_service.h"
#include "app/data/sync/auth_state_snapshot.h"

namespace kelvara {

// The account state of a run without a backend: not configured, nobody signed in, ever.
class SignedOutAuthService final : public AuthService {
 public:
  AuthStateSnapshot current() const override { return AuthStateSnapshot{}; }

  // That one snapshot, and the end.
  ValueStream<AuthStateSnapshot> watch() const override {
    return ValueStream<AuthStateSnapshot>::just(current());
  }

  Task<void> signOut() override { return readyTask(); }
  Task<void> deleteAccount() override { return readyTask(); }
};

}  // namespace kelvara
