#pragma once

#include <memory>

#include "app/base/providers/provider.h"
#include "app/data/sync/sync_service.h"

namespace kelvara {

// The synchronisation service: the no-op one when no backend is configured.
extern const Provider<std::shared_ptr<SyncService>> syncServiceProvider;

}  // namespace kelvara
