#include "app/data/sync/auth_providers.h"

#include "app/data/sync/signed_out_auth_service.h"

namespace kelvara {

// Without a backend connection nobody can sign in; the cloud account replaces this build.
const Provider<std::shared_ptr<AuthService>> authServiceProvider{
    "authService",
    [](Ref&) -> std::shared_ptr<AuthService> { return std::make_shared<SignedOutAuthService>(); }};

const StreamProvider<AuthStateSnapshot> authStateProvider{
    "authState", [](Ref& ref) { return ref.watch(authServiceProvider)->watch(); }};

}  // namespace kelvara
