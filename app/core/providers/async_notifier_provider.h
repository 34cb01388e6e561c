#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/base/task.h"
#include "app/core/providers/async_provider_element.h"
#include "app/core/providers/async_value.h"
#include "app/core/providers/provider_container.h"

namespace kelvara {

template <typename N>
class AsyncNotifierProvider;
namespace detail {
template <typename N>
class AsyncNotifierElement;
}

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
  template <typename>
  friend class detail::AsyncNotifierElement;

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

  N& notifier() {
    if (!_notifier) throw std::logic_error(this->name() + " has no notifier");
    return *_notifier;
  }

 protected:
  void buildValue(Ref& ref, const std::optional<AsyncValue<Data>>& previous) override {
    this->startLoading(previous);
    this->nextGeneration();
    if (!_notifier) {
      _notifier = _definition.create();
      if (!_notifier) throw std::logic_error(this->name() + ": the factory made no notifier");
      static_cast<AsyncNotifier<Data>&>(*_notifier)._element = this;
    }
    auto& base = static_cast<AsyncNotifier<Data>&>(*_notifier);
    base._ref = ref;
    this->runTask(_notifier->build(ref), _notifier);
  }
  void onDisposed() override {
    Base::onDisposed();
    if (_notifier) {
      auto& base = static_cast<AsyncNotifier<Data>&>(*_notifier);
      base._element = nullptr;
      base._ref = Ref();
    }
  }

 private:
  const AsyncNotifierProvider<N>& _definition;
  std::shared_ptr<N> _notifier;
};
}  // namespace detail

// Provides an AsyncNotifier subclass N; read/watch give its AsyncValue, notifier() the object,
// future() waits for its load.
//
//   const AsyncNotifierProvider<SettingsNotifier> settingsProvider{"settings"};
//   co_await container.notifier(settingsProvider).patch(change);
template <typename N>
class AsyncNotifierProvider final : public SelectableProvider<AsyncNotifierProvider<N>> {
 public:
  using Notifier = N;
  using Data = typename N::Data;
  using Value = AsyncValue<Data>;
  using Element = detail::AsyncNotifierElement<N>;
  using Factory = std::function<std::shared_ptr<N>()>;

  explicit AsyncNotifierProvider(std::string name)
      : AsyncNotifierProvider(std::move(name), [] { return std::make_shared<N>(); }) {}
  AsyncNotifierProvider(std::string name, Factory factory)
      : SelectableProvider<AsyncNotifierProvider<N>>(std::move(name)),
        _factory(std::move(factory)) {}

  std::shared_ptr<N> create() const { return _factory(); }

  Override overrideWith(Factory factory) const {
    return Override(*this,
                    std::make_shared<AsyncNotifierProvider>(this->name(), std::move(factory)));
  }

  std::shared_ptr<detail::ProviderElementBase> createElement(
      ProviderContainer& container, const ProviderBase& key,
      std::shared_ptr<const ProviderBase> self) const override {
    return std::make_shared<Element>(container, key, std::move(self), *this);
  }

 private:
  Factory _factory;
};

}  // namespace kelvara
