#pragma once

#include <exception>
#include <functional>
#include <utility>

#include "app/base/subscription.h"

namespace kelvara {

// What a subscriber of a ValueStream is told. onError and onDone may be left empty. A value
// is taken by value, so a source that made it afresh (a query's rows) hands it over whole.
template <typename T>
struct StreamObserver {
  std::function<void(T)> onValue;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
};

// A source of values over time, such as a watched query or the account state. Each
// subscription gets its own delivery from the moment it subscribes; the first value may come
// inside subscribe() itself. Resetting the returned Subscription stops the delivery. A source
// that serves many subscribers keeps them in an EventStream or a ListenerList.
template <typename T>
class ValueStream {
 public:
  using SubscribeFn = std::function<Subscription(StreamObserver<T>)>;

  explicit ValueStream(SubscribeFn subscribe) : _subscribe(std::move(subscribe)) {}

  [[nodiscard]] Subscription subscribe(StreamObserver<T> observer) const {
    return _subscribe(std::move(observer));
  }

  // One value, given at once, and then the end.
  static ValueStream just(T value) {
    return ValueStream([value = std::move(value)](StreamObserver<T> observer) {
      if (observer.onValue) observer.onValue(value);
      if (observer.onDone) observer.onDone();
      return Subscription();
    });
  }

 private:
  SubscribeFn _subscribe;
};

}  // namespace kelvara
