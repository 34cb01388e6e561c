#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/base/providers/async_provider_element.h"
#include "app/base/providers/async_value.h"
#include "app/base/providers/provider_container.h"
#include "app/base/providers/provider_definition.h"
#include "app/base/value_stream.h"

namespace kelvara {

template <typename T>
class StreamProvider;

namespace detail {
template <typename T>
class StreamElement final : public AsyncProviderElement<T> {
 public:
  StreamElement(ProviderContainer& container, const ProviderBase& key,
                std::shared_ptr<const ProviderBase> self, const StreamProvider<T>& definition)
      : AsyncProviderElement<T>(container, key, std::move(self)), _definition(definition) {}

 protected:
  void buildValue(Ref& ref, const std::optional<AsyncValue<T>>& previous) override {
    this->startLoading(previous);
    const uint64_t generation = this->nextGeneration();
    ValueStream<T> stream = _definition.build()(ref);
    std::weak_ptr<ProviderElementBase> weak = this->weak_from_this();
    auto subscription = std::make_shared<Subscription>();
    // Registered last, so a rebuild or disposal cancels the subscription first.
    ref.onDispose([subscription] { subscription->reset(); });
    *subscription = stream.subscribe(StreamObserver<T>{
        [weak, generation](T value) {
          if (auto element = weak.lock()) {
            static_cast<StreamElement&>(*element).deliver(generation, AsyncValue<T>::data(std::move(value)));
          }
        },
        [weak, generation](std::exception_ptr error) {
          if (auto element = weak.lock()) {
            static_cast<StreamElement&>(*element).deliverError(generation, std::move(error));
          }
        },
        {}});
  }

 private:
  const StreamProvider<T>& _definition;
};
}  // namespace detail

// The latest value of a ValueStream (the account state, a watched query): loading until the
// first value, then each new value; an error keeps the last value. When it is rebuilt or
// disposed, its subscription is cancelled (and a rebuild subscribes anew).
//
//   const StreamProvider<AuthStateSnapshot> authStateProvider{"authState", [](Ref& ref) {
//     return ref.watch(authServiceProvider)->watch();
//   }};
template <typename T>
class StreamProvider final
    : public BuiltProvider<StreamProvider<T>, std::function<ValueStream<T>(Ref&)>,
                           detail::StreamElement<T>> {
  using Base = BuiltProvider<StreamProvider<T>, std::function<ValueStream<T>(Ref&)>,
                             detail::StreamElement<T>>;

 public:
  using Data = T;
  using Value = AsyncValue<T>;
  using Base::Base;

  Override overrideWithValue(T value) const {
    return this->overrideWith(
        [value = std::move(value)](Ref&) { return ValueStream<T>::just(value); });
  }
};

}  // namespace kelvara
