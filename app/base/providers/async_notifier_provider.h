#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/base/providers/async_provider_element.h"
#include "app/base/providers/async_value.h"
#include "app/base/providers/provider_container.h"
#include "app/base/providers/provider_definition.h"
#include "app/base/task.h"

namespace kelvara {

template <typename N>
class AsyncNotifierProvider;

// A notifier whose state loads asynchronously: loading, a value or an error, keeping the last
// value while it reloads. build() runs again, on the same object, when a provider it watched
// changes or the provider is invalidated. Subclasses add their own operations.
template <typename T>
class AsyncNotifier {
 public:
  using Data = T;

  AsyncNotifier() = default;
  virtual ~AsyncNotifier() = default;
  AsyncNotifier(const AsyncNotifier&) = delete;
  AsyncNotifier& operator=(const AsyncNotifier&) = delete;

  // Takes its Ref by value: it is a coroutine. watch() only before the first co_await.
  virtual Task<T> build(Ref ref) = 0;

  const AsyncValue<T>& state() const { return element().get(); }

  // Waits for the load under way (the first one or a reload), then gives the value or raises
  // the error.
  Task<T> future() const { return detail::AsyncProviderElement<T>::settled(element()); }

 protected:
  // Publishes a state at once. A build still loading is superseded: its result is dropped.
  void setState(AsyncValue<T> next) { element().publish(std::move(next)); }
  // The Ref of the current build, for reads made by the notifier's methods.
  const Ref& ref() const { return _ref; }

 private:
  template <typename, typename, typename>
  friend class detail::NotifierSlot;

  detail::AsyncProviderElement<T>& element() const {
    if (!_element) throw ProviderDisposedError("the notifier's provider was disposed");
    return *_element;
  }

  detail::AsyncProviderElement<T>* _element = nullptr;
  Ref _ref;
};

namespace detail {
template <typename N>
class AsyncNotifierElement final : public AsyncProviderElement<typename N::Data> {
  using Data = typename N::Data;
  using Base = AsyncProviderElement<Data>;

 public:
  AsyncNotifierElement(ProviderContainer& container, const ProviderBase& key,
                       std::shared_ptr<const ProviderBase> self,
                       const AsyncNotifierProvider<N>& definition)
      : Base(container, key, std::move(self)), _definition(definition) {}

  N& notifier() { return _slot.get(*this); }

 protected:
  void buildValue(Ref& ref, const std::optional<AsyncValue<Data>>& previous) override {
    this->startLoading(previous);
    this->nextGeneration();
    N& notifier = _slot.prepare(_definition, this, ref);
    this->runTask(notifier.build(ref), _slot.handle());  // the task may outlive the element
  }
  void onDisposed() override {
    Base::onDisposed();
    _slot.release();
  }

 private:
  const AsyncNotifierProvider<N>& _definition;
  NotifierSlot<N, AsyncNotifier<Data>, AsyncProviderElement<Data>> _slot;
};
}  // namespace detail

// Provides an AsyncNotifier subclass N; read/watch give its AsyncValue, notifier() the object,
// future() waits for its load.
//
//   const AsyncNotifierProvider<SettingsNotifier> settingsProvider{"settings"};
//   co_await container.notifier(settingsProvider).patch(change);
template <typename N>
class AsyncNotifierProvider final
    : public NotifierFactoryProvider<AsyncNotifierProvider<N>, N, detail::AsyncNotifierElement<N>> {
  using Base =
      NotifierFactoryProvider<AsyncNotifierProvider<N>, N, detail::AsyncNotifierElement<N>>;

 public:
  using Data = typename N::Data;
  using Value = AsyncValue<Data>;
  using Base::Base;
};

}  // namespace kelvara
