#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "app/base/listener_list.h"
#include "app/base/value_stream.h"

namespace kelvara::testing {

// A ValueStream that a test drives by hand: emit() and fail() reach every open subscription.
// It counts subscriptions, so tests can see a provider cancel and renew its own.
template <typename T>
class ManualStream {
 public:
  ManualStream() : _state(std::make_shared<State>()) {}

  // A stream whose subscribers get `first` at once (when given), then what is emitted.
  ValueStream<T> stream(std::optional<T> first = std::nullopt) const {
    std::weak_ptr<State> weak = _state;
    return ValueStream<T>([weak, first](StreamObserver<T> observer) {
      auto state = weak.lock();
      if (!state) return Subscription();
      ++state->opened;
      if (first && observer.onValue) observer.onValue(*first);
      // A value, or else an error.
      return state->observers.add(
          [weak, observer = std::move(observer)](const T* value, std::exception_ptr error) {
            if (value && observer.onValue) {
              auto state = weak.lock();
              if (state && state->handed == value) {
                observer.onValue(std::move(*state->handed));
              } else {
                observer.onValue(*value);
              }
            }
            if (!value && observer.onError) observer.onError(error);
          });
    });
  }

  void emit(const T& value) { _state->observers.emit(&value, nullptr); }
  // As a store hands a fresh result over: moved to the one open subscription, not copied
  // (copied for each when there are more).
  void handOver(T value) {
    _state->handed = _state->observers.size() == 1 ? &value : nullptr;
    _state->observers.emit(&value, nullptr);
    _state->handed = nullptr;
  }
  void fail(std::exception_ptr error) { _state->observers.emit(nullptr, std::move(error)); }

  size_t openSubscriptions() const { return _state->observers.size(); }
  size_t subscriptionsOpened() const { return _state->opened; }

 private:
  struct State {
    size_t opened = 0;
    T* handed = nullptr;  // the value handOver() is giving away
    ListenerList<const T*, std::exception_ptr> observers{"manual stream observer"};
  };

  std::shared_ptr<State> _state;
};

}  // namespace kelvara::testing
