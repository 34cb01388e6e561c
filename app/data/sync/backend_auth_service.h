#pragma once

#include "app/data/sync/auth_service.h"

namespace kelvara {

class SupabaseService;

// The account facade over the backend connection. It keeps nothing itself: every call asks
// the connection holder for its client and the client for its session.
class BackendAuthService final : public AuthService {
 public:
  explicit BackendAuthService(SupabaseService& service) : _service(service) {}

  AuthStateSnapshot current() const override;
  // `current` first; then, with a client, one snapshot per authentication event.
  ValueStream<AuthStateSnapshot> watch() const override;
  Task<void> signOut() override;
  // The backend's "delete-account" function with the user's token, then the sign-out. Once the
  // account is gone, a failing sign-out is only logged: the caller goes on to delete the rows.
  Task<void> deleteAccount() override;

 private:
  SupabaseService& _service;
};

}  // namespace kelvara
