#include "app/shell/break_end_flow.h"

#include "app/core/focus_lock.h"
#include "app/core/platform_hooks.h"
#include "app/features/timer/period_end_alert.h"
#include "app/shell/break_end_card.h"

namespace kelvara {

Task<void> runBreakEndDialog(BreakEndFlowInputs inputs) {
  const bool foreground = periodEndNotifyMode(inputs.settings, false) == "foreground";
  const bool lock = foreground && inputs.settings.forceFocusOnPhaseEnd;
  if (foreground) co_await AlertWindow::begin();
  if (lock) {
    inputs.lock->setLocked(true);
    co_await inputs.lock->engage();
  }
  if (!*inputs.shellAlive) {
    inputs.lock->setLocked(false);
    if (lock) co_await inputs.lock->release();
  } else {
    auto card = std::make_shared<BreakEndCard>(*inputs.view, BreakEndTexts::of(*inputs.strings), inputs.restAgain,
                                               inputs.startNext);
    *inputs.openCard = card;
    card->show();
    Completion<> closed = card->closedSignal();
    co_await closed;
    if (lock) {
      inputs.lock->setLocked(false);
      co_await inputs.lock->release();
    }
  }
  if (foreground) co_await AlertWindow::begin();
}

}  // namespace kelvara
