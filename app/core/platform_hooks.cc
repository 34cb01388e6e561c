#include "app/core/platform_hooks.h"

namespace kelvara {

// The instances are created on first use and deliberately never destroyed, so no static
// destructor runs after GTK has gone.
TimerServiceChannel& TimerServiceChannel::instance() {
  static TimerServiceChannel& channel = *new TimerServiceChannel;
  return channel;
}

Task<void> TimerServiceChannel::stopService() { co_return; }

TimerServiceChannel& timerServiceChannel = TimerServiceChannel::instance();

Task<void> AlertWindow::begin() { co_return; }

Task<void> AppActivity::setTimerRunning(bool) { co_return; }

WindowsProtocolService& WindowsProtocolService::_instance() {
  static WindowsProtocolService& service = *new WindowsProtocolService;
  return service;
}

WindowsProtocolService& windowsProtocolService = WindowsProtocolService::_instance();

EventStream<std::string>& WebAuthSession::callbacks() {
  static EventStream<std::string>& stream = *new EventStream<std::string>;
  return stream;
}

}  // namespace kelvara
