/*
 * Watches the timer's pending attribution session id and turns each change to a session into an
 * attribution flow on the shell. The handler raises the window when the pomodoro notify mode is
 * "foreground", switches to tab 1, and only after the next frame, with the shell still mounted,
 * starts the flow as a detached task. The flow defaults to showAttributionSheet when none is
 * passed in.
 */
#include "app/features/timer/attribution_trigger.h"

#include "app/base/log.h"
#include "app/core/ui/screen_context.h"
#include "app/core/ui/shell_hooks.h"
#include "app/data/repositories/settings_providers.h"
#include "app/features/timer/attribution_flow.h"
#include "app/features/timer/timer_providers.h"

namespace kelvara {
namespace {

// The settings record, or the defaults while it loads or after it failed to load.
AppSettings currentSettings(ProviderContainer& container) {
  // A failed or throwing read of the settings provider is swallowed, so a settings error can never
  // stop the sheet from opening; the defaults decide the notify mode instead.
  try {
    if (auto record = container.read(settingsProvider).current()) return *record;
  } catch (...) {
  }
  return AppSettings{};
}

}  // namespace

AttributionTrigger::AttributionTrigger(ScreenContext& context, ShellHooks& shell, Flow flow)
    : _context(context), _shell(shell), _flow(flow ? std::move(flow) : Flow(showAttributionSheet)) {
  // Only the pending attribution id is selected, so the listener follows that one field of the
  // timer state rather than the whole state.
  auto pendingSession = timerProvider.select([](const TimerState& state) { return state.pendingAttributionSessionId; });
  // The subscription is held in `_pending` and its callback uses `this`, so it lives exactly as
  // long as the trigger.
  _pending = _context.container().listen(
      pendingSession, [this](const std::optional<std::string>* previous, const std::optional<std::string>& next) {
        _onPending(previous, next);
      });
}

void AttributionTrigger::_onPending(const std::optional<std::string>*, const std::optional<std::string>& next) {
  // A change to none, or any change while the shell is unmounted, is ignored.
  if (!next || !_shell.mounted()) return;
  if (currentSettings(_context.container()).pomodoroNotifyMode == "foreground") _shell.raiseForPopup();
  _shell.switchToTab(1);
  // The callback captures copies of the flow and the session id and plain pointers to the shell
  // and context, not `this`, so it does not reach into the trigger's members when the frame comes.
  ShellHooks* shell = &_shell;
  ScreenContext* context = &_context;
  Flow flow = _flow;
  std::string sessionId = *next;
  _shell.afterNextFrame([shell, context, flow, sessionId] {
    // The shell can unmount between the request and the frame, so this is checked again here.
    if (!shell->mounted()) return;
    detach(flow(*context, *shell, sessionId), "Attribution");
  });
}

}  // namespace kelvara
