#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/base/task.h"
#include "app/data/models/app_settings.h"

namespace kelvara {

class AppLocalizations;
class FocusLock;
class ScreenContext;
struct Prompt;

// The break-end dialog in the language of the strings: "Rest a bit more" (outlined, button 0)
// and "Start next pomodoro" (filled, button 1); neither a click beside it nor Escape closes it.
Prompt breakEndPrompt(const AppLocalizations& strings);

// What the break-end dialog runs on.
struct BreakEndFlowInputs {
  std::shared_ptr<bool> shellAlive;  // false once the shell has gone
  AppSettings settings;              // the record, or the defaults when none is loaded
  std::shared_ptr<const AppLocalizations> strings;
  ScreenContext* context = nullptr;  // the root context, whose prompter shows the dialog
  std::shared_ptr<FocusLock> lock;
  std::function<Task<void>()> restAgain;
  std::function<Task<void>()> startNext;
};

// The break-end dialog with its alert window and focus lock: in the "foreground" break notify
// mode the alert window is begun before and after; with forceFocusOnPhaseEnd as well the
// window is kept on top until the dialog closes (or, when the shell is gone by then, released
// at once). The chosen action runs once the dialog has closed.
Task<void> runBreakEndDialog(BreakEndFlowInputs inputs);

}  // namespace kelvara
