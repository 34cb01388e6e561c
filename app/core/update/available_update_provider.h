#pragma once

#include <memory>
#include <optional>

#include "app/base/providers/future_provider.h"
#include "app/base/providers/provider.h"
#include "app/core/update/update_checker.h"

namespace kelvara {

// The checker the run asks: the process's one (tests give one of their own).
extern const Provider<std::shared_ptr<const UpdateChecker>> updateCheckerProvider;

// The newer release, or none: the one check of the run, started by the first reader (the
// About tile or the about screen) and kept until the container goes. Demo mode asks nothing.
extern const FutureProvider<std::optional<UpdateRecord>> availableUpdateProvider;

}  // namespace kelvara
