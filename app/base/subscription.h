#pragma once

#include <functional>
#include <utility>

namespace kelvara {

// Ends one subscription when destroyed (or on `reset`). It may outlive what it subscribed to:
// ending it then does nothing.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      _cancel = std::exchange(other._cancel, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (auto cancel = std::exchange(_cancel, {})) cancel();
  }
  explicit operator bool() const { return static_cast<bool>(_cancel); }

 private:
  std::function<void()> _cancel;
};

}  // namespace kelvara
