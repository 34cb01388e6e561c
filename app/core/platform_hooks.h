#pragma once

#include <string>

#include "app/base/event_stream.h"
#include "app/base/task.h"

// Fixed places for platform features this desktop does not have. Every hook exists with
// its full signature and does nothing here, so callers need no platform checks.
namespace kelvara {

// A foreground timer service (none on this desktop).
class TimerServiceChannel {
 public:
  static TimerServiceChannel& instance();
  // Tells the service to stop; completes at once.
  Task<void> stopService();
};
extern TimerServiceChannel& timerServiceChannel;

// A system alert window shown around the break-end dialog (none here).
class AlertWindow {
 public:
  static Task<void> begin();
};

// An activity indicator of a running timer (none here).
class AppActivity {
 public:
  static Task<void> setTimerRunning(bool running);
};

// A URL-protocol registration (none here); start-up only obtains the instance.
class WindowsProtocolService {
 public:
  static WindowsProtocolService& _instance();
};
extern WindowsProtocolService& windowsProtocolService;

// Sign-in callbacks from an in-app browser session. Nothing adds a link on this desktop;
// the link wiring of start-up listens to it all the same.
class WebAuthSession {
 public:
  static EventStream<std::string>& callbacks();
};

}  // namespace kelvara
