#pragma once

#include <functional>
#include <string>

#include "app/base/event_stream.h"
#include "app/base/task.h"

namespace kelvara {

class ScreenContext;
class ShellHooks;

// Starts the attribution flow whenever the timer's pending attribution changes to a session:
// in the "foreground" pomodoro notify mode it raises the window first; it always switches to
// the timer tab and opens the flow after the next frame. The value present when it starts
// listening, and a change to none, start nothing. One per shell, owned by it.
class AttributionTrigger {
 public:
  using Flow = std::function<Task<void>(ScreenContext& context, ShellHooks& shell, std::string sessionId)>;

  AttributionTrigger(ScreenContext& context, ShellHooks& shell, Flow flow = {});

 private:
  void _onPending(const std::optional<std::string>* previous, const std::optional<std::string>& next);

  ScreenContext& _context;
  ShellHooks& _shell;
  Flow _flow;
  Subscription _pending;
};

}  // namespace kelvara
