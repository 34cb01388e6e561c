#pragma once

#include <optional>
#include <string>
#include <utility>

#include "app/data/sync/auth_service.h"
#include "app/data/sync/auth_state_snapshot.h"
#include "tests/support/provider_manual_stream.h"

namespace kelvara::testing {

// An account facade with a configured backend whose sign-in a test controls. watch() gives the
// present snapshot first, then one per signIn/signOut. Override authServiceProvider with it:
//   auto auth = std::make_shared<FakeAuthService>();
//   ProviderContainer container({authServiceProvider.overrideWithValue(auth)});
class FakeAuthService final : public AuthService {
 public:
  AuthStateSnapshot current() const override { return _snapshot; }

  ValueStream<AuthStateSnapshot> watch() const override { return _events.stream(_snapshot); }

  void signIn(std::string userId, std::optional<std::string> email = std::nullopt) {
    publish(AuthStateSnapshot{true, AuthUser{std::move(userId), std::move(email)}});
  }
  void signOutNow() { publish(AuthStateSnapshot{true, std::nullopt}); }

  Task<void> signOut() override {
    signOutNow();
    return readyTask();
  }
  Task<void> deleteAccount() override { return signOut(); }

  size_t openWatchers() const { return _events.openSubscriptions(); }

 private:
  void publish(AuthStateSnapshot snapshot) {
    _snapshot = std::move(snapshot);
    _events.emit(_snapshot);
  }

  AuthStateSnapshot _snapshot{true, std::nullopt};
  ManualStream<AuthStateSnapshot> _events;
};

}  // namespace kelvara::testing
