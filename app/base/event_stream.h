#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/base/log.h"

namespace kelvara {

// Ends one subscription when destroyed (or on `reset`).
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

// A broadcast stream of events on the UI thread. Listeners may subscribe or unsubscribe
// while an event is being delivered; a listener removed meanwhile is not called. A listener
// that raises is logged and the others still hear the event.
template <typename... Args>
class EventStream {
 public:
  using Listener = std::function<void(const Args&...)>;

  EventStream() : _listeners(std::make_shared<Listeners>()) {}
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  [[nodiscard]] Subscription listen(Listener listener) {
    const uint64_t id = _listeners->nextId++;
    _listeners->entries.emplace(id, std::make_shared<Listener>(std::move(listener)));
    std::weak_ptr<Listeners> weak = _listeners;
    return Subscription([weak, id] {
      if (auto listeners = weak.lock()) listeners->entries.erase(id);
    });
  }

  void emit(const Args&... args) {
    auto listeners = _listeners;  // survives a listener that destroys the stream's owner
    std::vector<std::pair<uint64_t, std::shared_ptr<Listener>>> snapshot(listeners->entries.begin(),
                                                                         listeners->entries.end());
    for (auto& [id, listener] : snapshot) {
      if (!listeners->entries.count(id)) continue;
      try {
        (*listener)(args...);
      } catch (...) {
        debugLog("Event listener failed: " + describeCurrentException());
      }
    }
  }

  size_t listenerCount() const { return _listeners->entries.size(); }

 private:
  struct Listeners {
    uint64_t nextId = 1;
    std::map<uint64_t, std::shared_ptr<Listener>> entries;
  };
  std::shared_ptr<Listeners> _listeners;
};

}  // namespace kelvara
