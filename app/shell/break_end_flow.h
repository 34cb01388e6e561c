#pragma once

#include <functional>
#include <memory>

#include "app/base/task.h"
#include "app/data/models/app_settings.h"

namespace kelvara {

class AppLocalizations;
class BreakEndCard;
class FocusLock;

namespace engine {
class View;
}

// What the break-end dialog runs on.
struct BreakEndFlowInputs {
  std::shared_ptr<bool> shellAlive;  // false once the shell has gone
  AppSettings settings;              // the record, or the defaults when none is loaded
  std::shared_ptr<const AppLocalizations> strings;
  engine::View* view = nullptr;
  std::shared_ptr<FocusLock> lock;
  // Where the open dialog is kept, so the shell can close it when it goes.
  std::shared_ptr<std::weak_ptr<BreakEndCard>> openCard;
  std::function<Task<void>()> restAgain;
  std::function<Task<void>()> startNext;
};

// The break-end dialog with its alert window and focus lock: in the "foreground" break notify
// mode the alert window is begun before and after; with forceFocusOnPhaseEnd as well the
// window is kept on top until the dialog closes (or, when the shell is gone by then, released
// at once).
Task<void> runBreakEndDialog(BreakEndFlowInputs inputs);

}  // namespace kelvara
