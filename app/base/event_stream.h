#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include "app/base/listener_list.h"
#include "app/base/subscription.h"

namespace kelvara {

// A broadcast stream of events on the UI thread, delivered as ListenerList delivers: each
// listener guarded, subscribing and unsubscribing safe during a delivery.
template <typename... Args>
class EventStream {
 public:
  using Listener = std::function<void(const Args&...)>;

  EventStream() = default;
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  [[nodiscard]] Subscription listen(Listener listener) {
    return _listeners.add(std::move(listener));
  }

  void emit(const Args&... args) { _listeners.emit(args...); }

  size_t listenerCount() const { return _listeners.size(); }

 private:
  ListenerList<const Args&...> _listeners;
};

}  // namespace kelvara
