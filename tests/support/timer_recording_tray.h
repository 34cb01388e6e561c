#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/tray_icon_service.h"

namespace kelvara::testing {

// A tray that records what it was asked to show, as texts: "work 0.5", "break 0", "idle",
// "flash work", "flash break". A flash waits for the test: finishFlash() runs the latest
// flash's onDone (a newer flash replaces an older one, as the real tray does).
class RecordingTrayIconService final : public TrayIconService {
 public:
  Task<void> update(double progress) override {
    calls.push_back("work " + number(progress));
    return readyTask();
  }
  Task<void> setBreak(double progress) override {
    calls.push_back("break " + number(progress));
    return readyTask();
  }
  Task<void> setIdle() override {
    calls.push_back("idle");
    return readyTask();
  }
  Task<void> flashCompletion(std::function<void()> onDone, bool isWork) override {
    calls.push_back(isWork ? "flash work" : "flash break");
    _pendingFlash = std::move(onDone);
    return readyTask();
  }

  bool flashPending() const { return static_cast<bool>(_pendingFlash); }
  void finishFlash() {
    if (auto done = std::move(_pendingFlash)) {
      _pendingFlash = nullptr;
      done();
    }
  }
  // The calls since the last take.
  std::vector<std::string> take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;

 private:
  static std::string number(double value) {
    std::string text = std::to_string(value);
    while (text.size() > 1 && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  }

  std::function<void()> _pendingFlash;
};

}  // namespace kelvara::testing
