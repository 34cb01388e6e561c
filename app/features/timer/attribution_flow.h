#pragma once

#include <string>

#include "app/base/task.h"

namespace kelvara {

class ScreenContext;
class ShellHooks;

// The attribution sheet for a finished work session. Not built yet: it returns at once and
// leaves the attribution pending.
Task<void> showAttributionSheet(ScreenContext& context, ShellHooks& shell, std::string sessionId);

}  // namespace kelvara
