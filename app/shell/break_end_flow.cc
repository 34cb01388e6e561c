/*
 * Shows the break-end prompt between the alert window and the focus lock. runBreakEndDialog begins
 * the alert window, engages the lock, asks the root context's prompter, runs the chosen timer
 * action, releases the lock, and then begins the alert window again.
 */
#include "app/shell/break_end_flow.h"

#include "app/base/log.h"
#include "app/core/focus_lock.h"
#include "app/core/platform_hooks.h"
#include "app/core/ui/prompter.h"
#include "app/core/ui/screen_context.h"
#include "app/features/timer/period_end_alert.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {

Prompt breakEndPrompt(const AppLocalizations& strings) {
  const bool chinese = isChineseStrings(strings);
  Prompt prompt;
  prompt.title = chinese ? "休息结束" : "Break finished";
  prompt.text = chinese ? "准备好开始下一个番茄了吗?" : "Ready for the next pomodoro?";
  prompt.buttons = {PromptButton{chinese ? "再休息一会儿" : "Rest a bit more", PromptButtonStyle::outlined},
                    PromptButton{chinese ? "开始下一个番茄" : "Start next pomodoro", PromptButtonStyle::filled}};
  prompt.dismissible = false;
  return prompt;
}

Task<void> runBreakEndDialog(BreakEndFlowInputs inputs) {
  // Only the "foreground" mode begins the alert window, and the lock also needs
  // forceFocusOnPhaseEnd. In any other mode the dialog is still asked, with neither.
  const bool foreground = periodEndNotifyMode(inputs.settings, false) == "foreground";
  const bool lock = foreground && inputs.settings.forceFocusOnPhaseEnd;
  if (foreground) co_await AlertWindow::begin();
  if (lock) {
    inputs.lock->setLocked(true);
    co_await inputs.lock->engage();
  }
  // Checked after the awaits because the shell can go while the window is raised. In that case the
  // lock is undone and no dialog is shown.
  if (!*inputs.shellAlive) {
    inputs.lock->setLocked(false);
    if (lock) co_await inputs.lock->release();
  } else {
    Prompt prompt = breakEndPrompt(*inputs.strings);
    const std::optional<int> answer = co_await inputs.context->prompter().ask(std::move(prompt));
    // Answer 0 is the outlined button and 1 is the filled one, and no value runs neither action. A
    // failing action is only logged, so the lock below is still released.
    try {
      if (answer == 0) co_await inputs.restAgain();
      if (answer == 1) co_await inputs.startNext();
    } catch (...) {
      debugLog("Break-end action failed: " + describeCurrentException());
    }
    if (lock) {
      inputs.lock->setLocked(false);
      co_await inputs.lock->release();
    }
  }
  if (foreground) co_await AlertWindow::begin();
}

}  // namespace kelvara
