#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/base/event_stream.h"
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
      const uint64_t id = state->nextId++;
      ++state->opened;
      auto shared = std::make_shared<StreamObserver<T>>(std::move(observer));
      state->observers.emplace(id, shared);
      if (first && shared->onValue) shared->onValue(*first);
      return Subscription([weak, id] {
        if (auto s = weak.lock()) s->observers.erase(id);
      });
    });
  }

  void emit(const T& value) {
    for (auto& observer : snapshot()) {
      if (observer->onValue) observer->onValue(value);
    }
  }
  void fail(std::exception_ptr error) {
    for (auto& observer : snapshot()) {
      if (observer->onError) observer->onError(error);
    }
  }

  size_t openSubscriptions() const { return _state->observers.size(); }
  size_t subscriptionsOpened() const { return _state->opened; }

 private:
  struct State {
    uint64_t nextId = 1;
    size_t opened = 0;
    std::map<uint64_t, std::shared_ptr<StreamObserver<T>>> observers;
  };

  std::vector<std::shared_ptr<StreamObserver<T>>> snapshot() const {
    std::vector<std::shared_ptr<StreamObserver<T>>> observers;
    for (auto& [id, observer] : _state->observers) observers.push_back(observer);
    return observers;
  }

  std::shared_ptr<State> _state;
};

}  // namespace kelvara::testing
