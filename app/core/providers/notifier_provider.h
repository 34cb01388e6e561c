#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/core/providers/provider_container.h"
#include "app/core/providers/provider_element.h"

namespace kelvara {

template <typename N>
class NotifierProvider;
namespace detail {
template <typename N>
class NotifierElement;
}

// A class holding a state that its own methods change (the timer engine). build() gives the
// first state; it runs again, on the same object, when a provider it watched changes.
template <typename T>
class Notifier {
 public:
  using State = T;

  Notifier() = default;
  virtual ~Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  virtual T build(Ref& ref) = 0;

  // Raises the error of a failed build.
  const T& state() const { return element().get(); }

 protected:
  // Replaces the state; watchers are rebuilt and listeners called when it differs (==).
  void setState(T next) { element().set(std::move(next)); }
  template <typename F>
  void update(F&& change) {
    setState(std::forward<F>(change)(state()));
  }
  // The Ref of the current build, for reads made by the notifier's methods.
  const Ref& ref() const { return _ref; }

 private:
  template <typename>
  friend class detail::NotifierElement;

  detail::ProviderElement<T>& element() const {
    if (!_element) throw ProviderDisposedError("the notifier's provider was disposed");
    return *_element;
  }

  detail::ProviderElement<T>* _element = nullptr;
  Ref _ref;
};

// The state of a StateProvider: any reader may set it.
template <typename T>
class StateController final : public Notifier<T> {
 public:
  explicit StateController(std::function<T(Ref&)> initial) : _initial(std::move(initial)) {}

  T build(Ref& ref) override { return _initial(ref); }

  using Notifier<T>::setState;
  using Notifier<T>::update;

 private:
  std::function<T(Ref&)> _initial;
};

namespace detail {
template <typename N>
class NotifierElement final : public ProviderElement<typename N::State> {
  using State = typename N::State;
  using Base = ProviderElement<State>;

 public:
  NotifierElement(ProviderContainer& container, const ProviderBase& key,
                  std::shared_ptr<const ProviderBase> self, const NotifierProvider<N>& definition)
      : Base(container, key, std::move(self)), _definition(definition) {}

  N& notifier() {
    if (!_notifier) {
      if (this->_error) std::rethrow_exception(this->_error);
      throw std::logic_error(this->name() + " has no notifier");
    }
    return *_notifier;
  }

 protected:
  void buildValue(Ref& ref, const std::optional<State>&) override {
    if (!_notifier) {
      _notifier = _definition.create();
      if (!_notifier) throw std::logic_error(this->name() + ": the factory made no notifier");
      static_cast<Notifier<State>&>(*_notifier)._element = this;
    }
    auto& base = static_cast<Notifier<State>&>(*_notifier);
    base._ref = ref;
    this->_value.emplace(_notifier->build(base._ref));
  }
  void onDisposed() override {
    Base::onDisposed();
    if (_notifier) {
      auto& base = static_cast<Notifier<State>&>(*_notifier);
      base._element = nullptr;
      base._ref = Ref();
    }
  }

 private:
  const NotifierProvider<N>& _definition;
  std::shared_ptr<N> _notifier;
};
}  // namespace detail

// Provides a Notifier subclass N and its state. read/watch give the state; notifier() the
// object. The notifier is made on first use by the factory (N() by default).
//
//   const NotifierProvider<TimerEngine> timerProvider{"timer"};
//   container.notifier(timerProvider).start();
template <typename N>
class NotifierProvider : public SelectableProvider<NotifierProvider<N>> {
 public:
  using Notifier = N;
  using Value = typename N::State;
  using Element = detail::NotifierElement<N>;
  using Factory = std::function<std::shared_ptr<N>()>;

  explicit NotifierProvider(std::string name)
      : NotifierProvider(std::move(name), [] { return std::make_shared<N>(); }) {}
  NotifierProvider(std::string name, Factory factory)
      : SelectableProvider<NotifierProvider<N>>(std::move(name)), _factory(std::move(factory)) {}

  std::shared_ptr<N> create() const { return _factory(); }

  // Replaces the notifier (a subclass of N, or N made otherwise).
  Override overrideWith(Factory factory) const {
    return Override(*this, std::make_shared<NotifierProvider>(this->name(), std::move(factory)));
  }

  std::shared_ptr<detail::ProviderElementBase> createElement(
      ProviderContainer& container, const ProviderBase& key,
      std::shared_ptr<const ProviderBase> self) const override {
    return std::make_shared<Element>(container, key, std::move(self), *this);
  }

 private:
  Factory _factory;
};

// A plain value that any reader may set:
//   const StateProvider<std::optional<int>> pendingInitialTabProvider{"pendingInitialTab",
//   std::nullopt}; container.notifier(pendingInitialTabProvider).setState(1);
template <typename T>
class StateProvider final : public NotifierProvider<StateController<T>> {
 public:
  using Initial = std::function<T(Ref&)>;

  StateProvider(std::string name, Initial initial)
      : NotifierProvider<StateController<T>>(std::move(name), [initial = std::move(initial)] {
          return std::make_shared<StateController<T>>(initial);
        }) {}
  StateProvider(std::string name, T initial)
      : StateProvider(std::move(name), Initial([initial](Ref&) { return initial; })) {}

  Override overrideWithValue(T initial) const {
    return Override(*this, std::make_shared<StateProvider>(this->name(), std::move(initial)));
  }
};

}  // namespace kelvara
