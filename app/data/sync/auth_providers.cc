#include "app/data/sync/auth_providers.h"

#include "app/data/sync/backend_auth_service.h"
#include "app/data/sync/signed_out_auth_service.h"
#include "app/data/sync/supabase_service.h"

namespace kelvara {

// The backend account once the connection is set up (start-up does that before the container
// builds anything); without one nobody can sign in.
const Provider<std::shared_ptr<AuthService>> authServiceProvider{
    "authService", [](Ref&) -> std::shared_ptr<AuthService> {
      if (supabaseService().initialized()) {
        return std::make_shared<BackendAuthService>(supabaseService());
      }
      return std::make_shared<SignedOutAuthService>();
    }};

const StreamProvider<AuthStateSnapshot> authStateProvider{
    "authState", [](Ref& ref) { return ref.watch(authServiceProvider)->watch(); }};

}  // namespace kelvara
