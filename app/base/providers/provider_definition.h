#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/base/providers/provider_container.h"

namespace kelvara {

// What every provider kind has: the recipe of its value (a build function or a notifier
// factory), the override that replaces it, and the element that uses it.
template <typename Derived, typename Recipe, typename ElementT>
class DefinedProvider : public SelectableProvider<Derived> {
 public:
  using Element = ElementT;

  DefinedProvider(std::string name, Recipe recipe)
      : SelectableProvider<Derived>(std::move(name)), _recipe(std::move(recipe)) {}

  const Recipe& recipe() const { return _recipe; }

  Override overrideWith(Recipe recipe) const {
    return Override(*this, std::make_shared<Derived>(this->name(), std::move(recipe)));
  }

  std::shared_ptr<detail::ProviderElementBase> createElement(
      ProviderContainer& container, const ProviderBase& key,
      std::shared_ptr<const ProviderBase> self) const override {
    return std::make_shared<Element>(container, key, std::move(self),
                                     static_cast<const Derived&>(*this));
  }

 private:
  Recipe _recipe;
};

// Base of the kinds made by one build function (plain, future, stream).
template <typename Derived, typename BuildFn, typename ElementT>
class BuiltProvider : public DefinedProvider<Derived, BuildFn, ElementT> {
 public:
  using Build = BuildFn;
  using DefinedProvider<Derived, BuildFn, ElementT>::DefinedProvider;

  const Build& build() const { return this->recipe(); }
};

// Base of the notifier kinds: the factory of the notifier object, N() by default.
// overrideWith(factory) replaces the notifier (a subclass of N, or N made otherwise).
template <typename Derived, typename N, typename ElementT>
class NotifierFactoryProvider
    : public DefinedProvider<Derived, std::function<std::shared_ptr<N>()>, ElementT> {
  using Base = DefinedProvider<Derived, std::function<std::shared_ptr<N>()>, ElementT>;

 public:
  using Notifier = N;
  using Factory = std::function<std::shared_ptr<N>()>;

  explicit NotifierFactoryProvider(std::string name)
      : Base(std::move(name), [] { return std::make_shared<N>(); }) {}
  NotifierFactoryProvider(std::string name, Factory factory)
      : Base(std::move(name), std::move(factory)) {}

  std::shared_ptr<N> create() const { return this->recipe()(); }
};

namespace detail {

// The notifier object of one element: made by the factory at the first build, handed the Ref
// of every build, and cut off from the element when it is disposed. N's notifier base
// (Notifier or AsyncNotifier) befriends this class.
template <typename N, typename Core, typename ElementT>
class NotifierSlot {
 public:
  template <typename Definition>
  N& prepare(const Definition& definition, ElementT* element, const Ref& ref) {
    if (!_notifier) {
      _notifier = definition.create();
      if (!_notifier) throw std::logic_error(element->name() + ": the factory made no notifier");
      core()._element = element;
    }
    core()._ref = ref;
    return *_notifier;
  }

  N& get(const ElementT& element) const {
    if (!_notifier) throw std::logic_error(element.name() + " has no notifier");
    return *_notifier;
  }
  bool empty() const { return !_notifier; }
  const std::shared_ptr<N>& handle() const { return _notifier; }

  void release() {
    if (!_notifier) return;
    core()._element = nullptr;
    core()._ref = Ref();
  }

 private:
  Core& core() const { return static_cast<Core&>(*_notifier); }

  std::shared_ptr<N> _notifier;
};

}  // namespace detail
}  // namespace kelvara
