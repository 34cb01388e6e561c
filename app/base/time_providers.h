#pragma once

#include <memory>

#include "app/base/providers/provider.h"
#include "app/base/scheduler.h"
#include "app/base/time.h"

namespace kelvara {

// Where the container's services read "now": the system clock (tests override it).
extern const Provider<std::shared_ptr<Clock>> clockProvider;

// The main-loop timers and posts of the container's services: GLib's default context over
// the watched clock (tests override it together with the clock).
extern const Provider<std::shared_ptr<Scheduler>> schedulerProvider;

}  // namespace kelvara
