#pragma once

#include <memory>

#include "app/base/providers/provider.h"
#include "app/base/providers/stream_provider.h"
#include "app/data/sync/auth_service.h"
#include "app/data/sync/auth_state_snapshot.h"

namespace kelvara {

// The container's one account facade; the repositories scope their rows through it.
extern const Provider<std::shared_ptr<AuthService>> authServiceProvider;

// The account state: loading until the first snapshot, then the latest one.
extern const StreamProvider<AuthStateSnapshot> authStateProvider;

}  // namespace kelvara
