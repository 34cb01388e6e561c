#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/base/providers/provider_container.h"
#include "app/base/providers/provider_definition.h"
#include "app/base/providers/provider_element.h"

namespace kelvara {

template <typename N>
class NotifierProvider;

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
  template <typename, typename, typename>
  friend class detail::NotifierSlot;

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
    if (_slot.empty() && this->_error) std::rethrow_exception(this->_error);
    return _slot.get(*this);
  }

 protected:
  void buildValue(Ref& ref, const std::optional<State>&) override {
    N& notifier = _slot.prepare(_definition, this, ref);
    this->_value.emplace(notifier.build(ref));
  }
  void onDisposed() override {
    Base::onDisposed();
    _slot.release();
  }

 private:
  const NotifierProvider<N>& _definition;
  NotifierSlot<N, Notifier<State>, ProviderElement<State>> _slot;
};
}  // namespace detail

// Provides a Notifier subclass N and its state. read/watch give the state; notifier() the
// object. The notifier is made on first use by the factory (N() by default).
//
//   const NotifierProvider<TimerEngine> timerProvider{"timer", [] { return makeEngine(); }};
//   container.notifier(timerProvider).start();
template <typename N>
class NotifierProvider
    : public NotifierFactoryProvider<NotifierProvider<N>, N, detail::NotifierElement<N>> {
  using Base = NotifierFactoryProvider<NotifierProvider<N>, N, detail::NotifierElement<N>>;

 public:
  using Value = typename N::State;
  using Base::Base;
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
