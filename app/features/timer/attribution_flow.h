#pragma once

#include <string>

#include "app/base/task.h"

namespace kelvara {

class ScreenContext;
class ShellHooks;

// The road of one finished work session on screen: in the "foreground" notify mode the alert
// hook before and after, the focus lock around the whole flow when the settings ask for it,
// and the attribution sheet again and again, with the edit sheet between two openings, until
// the session is committed or abandoned or the shell goes. The lock is released on every way
// out, failures included.
Task<void> showAttributionSheet(ScreenContext& context, ShellHooks& shell, std::string sessionId);

}  // namespace kelvara
