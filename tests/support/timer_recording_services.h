#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/core/audio/bell_player.h"
#include "app/core/notifications/desktop_notifier.h"
#include "app/core/timer_activity_reporter.h"

namespace kelvara::testing {

// Records the running flags it is told.
class RecordingAppActivity final : public TimerActivityReporter {
 public:
  Task<void> setTimerRunning(bool running) override {
    calls.push_back(running);
    return readyTask();
  }
  std::vector<bool> calls;
};

// Records the bells rung; raises instead when `fail` is set.
class RecordingBellPlayer final : public BellPlayer {
 public:
  Task<void> playBell(std::string soundId) override {
    rung.push_back(soundId);
    if (fail) throw std::runtime_error("no sound device");
    return readyTask();
  }
  std::vector<std::string> rung;
  bool fail = false;
};

// Records the notifications posted (title, body); raises after recording when `fail` is set,
// as a server that refuses would.
class RecordingDesktopNotifier final : public DesktopNotifier {
 public:
  Task<void> notify(std::string summary, std::string body) override {
    posted.emplace_back(summary, body);
    return answer();
  }
  std::vector<std::pair<std::string, std::string>> posted;
  bool fail = false;

 private:
  Task<void> answer() {
    if (fail) throw std::runtime_error("org.freedesktop.Notifications is not available");
    co_return;
  }
};

}  // namespace kelvara::testing
