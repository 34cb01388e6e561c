/*
 * Implements the account facade by asking the connection holder for its client at every call, so
 * nothing is cached between calls. watch emits one snapshot built like current, then either
 * completes without a client or forwards each authentication event as a configured snapshot.
 * signOut and deleteAccount return at once without a client.
 */
#include "app/data/sync/backend_auth_service.h"

#include "app/base/log.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/rest_request.h"
#include "app/data/sync/supabase_service.h"

namespace kelvara {

AuthStateSnapshot BackendAuthService::current() const {
  AuthStateSnapshot snapshot;
  snapshot.configured = _service.initialized();
  // With no client, user stays empty while configured still reports the holder's state.
  if (auto client = _service.client()) snapshot.user = client->currentUser();
  return snapshot;
}

ValueStream<AuthStateSnapshot> BackendAuthService::watch() const {
  SupabaseService* service = &_service;
  return ValueStream<AuthStateSnapshot>([service](StreamObserver<AuthStateSnapshot> observer) {
    AuthStateSnapshot first;
    first.configured = service->initialized();
    auto client = service->client();
    if (client) first.user = client->currentUser();
    if (observer.onValue) observer.onValue(first);
    // Without a client, the stream ends right after its single first snapshot.
    if (!client) {
      if (observer.onDone) observer.onDone();
      return Subscription();
    }
    auto onValue = observer.onValue;
    Subscription events = client->authEvents().listen([onValue](const AuthEvent& event) {
      // Event snapshots are marked configured outright, since a client exists.
      if (onValue) onValue(AuthStateSnapshot{true, event.user});
    });
    // The subscription keeps the client alive for as long as it listens.
    auto held = std::make_shared<Subscription>(std::move(events));
    return Subscription([held, client] { held->reset(); });
  });
}

Task<void> BackendAuthService::signOut() {
  auto client = _service.client();
  if (!client) co_return;
  co_await client->signOut();
}

Task<void> BackendAuthService::deleteAccount() {
  auto client = _service.client();
  if (!client) co_return;
  // Raises on a refusal: the account still exists, so the user stays signed in.
  HttpRequest request = functionRequest("delete-account");
  co_await client->send(std::move(request));
  // This is reached only after the backend accepted the deletion request.
  try {
    co_await client->signOut();
  } catch (...) {
    debugLog("deleteAccount: sign-out after deletion failed: " + describeCurrentException());
  }
}

}  // namespace kelvara
