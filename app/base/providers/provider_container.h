#pragma once

#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/base/event_stream.h"
#include "app/base/providers/async_value.h"
#include "app/base/task.h"

namespace kelvara {

class ProviderContainer;
class Ref;

// A provider that reads itself while it builds, directly or through others.
class ProviderCycleError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A read, listen or wait on a container that has been disposed (or is being disposed).
class ProviderDisposedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace detail {
class ProviderElementBase;
}

// A provider definition: a global constant naming how one value of the container is made.
// The values themselves live in a ProviderContainer; a definition is its key (by address).
class ProviderBase {
 public:
  explicit ProviderBase(std::string name) : _name(std::move(name)) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;

  const std::string& name() const { return _name; }

  // Creates the state that `key` gets in `container`, made after this definition (which is
  // `key` itself, or its replacement from an override). `self` keeps this definition alive.
  virtual std::shared_ptr<detail::ProviderElementBase> createElement(
      ProviderContainer& container, const ProviderBase& key,
      std::shared_ptr<const ProviderBase> self) const = 0;

 private:
  std::string _name;
};

// Replaces a provider's build or value in one container (tests). Made by the providers'
// overrideWith / overrideWithValue.
class Override {
 public:
  Override(const ProviderBase& original, std::shared_ptr<const ProviderBase> replacement)
      : _original(&original), _replacement(std::move(replacement)) {}

  const ProviderBase& original() const { return *_original; }
  const std::shared_ptr<const ProviderBase>& replacement() const { return _replacement; }

 private:
  const ProviderBase* _original;
  std::shared_ptr<const ProviderBase> _replacement;
};

namespace detail {

// One run of a provider's build: the dispose actions it registered. A Ref points here; once
// the build is disposed `element` is cleared, and `container` too when the container goes.
struct ProviderBuildScope {
  ProviderBuildScope(ProviderContainer* c, ProviderElementBase* e) : container(c), element(e) {}
  ProviderContainer* container;
  ProviderElementBase* element;
  std::vector<std::function<void()>> disposeActions;
};

// A provider watched by a build. For a selection, `selectionChanged` tells whether the selected
// part changed (and remembers the new one).
struct ProviderDependency {
  ProviderElementBase* source;
  std::function<bool()> selectionChanged;
};

// The state of one provider in one container: its value, its current build, the providers it
// watches and those watching it. Typed parts live in ProviderElement<V>.
class ProviderElementBase : public std::enable_shared_from_this<ProviderElementBase> {
 public:
  ProviderElementBase(ProviderContainer& container, const ProviderBase& key,
                      std::shared_ptr<const ProviderBase> definition);
  virtual ~ProviderElementBase();
  ProviderElementBase(const ProviderElementBase&) = delete;
  ProviderElementBase& operator=(const ProviderElementBase&) = delete;

  const std::string& name() const { return _key.name(); }
  ProviderContainer& container() const { return _container; }
  bool building() const { return _building; }
  bool disposed() const { return _disposed; }

  // Runs the build in a fresh scope. Errors of the build become the element's error state.
  void runBuild();
  // Disposes the current build and builds again; true when the value changed.
  virtual bool rebuild() = 0;
  // Tells the listeners about a change made since the last notification.
  virtual void notifyListeners() = 0;
  void dispose();

  void addDependency(ProviderElementBase& source, std::function<bool()> selectionChanged);
  // Remembers that this element reached `source` (read, listen, notifier, future): the
  // container then disposes this element before that one.
  void noteUse(ProviderElementBase& source);

 protected:
  virtual void performBuild(Ref& ref) = 0;
  virtual void storeBuildError(std::exception_ptr error) = 0;
  virtual void onDisposed() {}
  // Ends the current build: forgets what it watched and runs its dispose actions.
  void closeScope(bool containerGone = false);

  // Keeps an override's definition alive for work that outlives the element (async builds).
  const std::shared_ptr<const ProviderBase>& definitionHandle() const { return _definition; }

  // For changes of the value made outside its own build.
  bool mustDeferChanges() const;
  void deferChange(std::function<void()> change);
  void propagateChange();

 private:
  friend class kelvara::ProviderContainer;
  friend class kelvara::Ref;

  ProviderContainer& _container;
  const ProviderBase& _key;
  std::shared_ptr<const ProviderBase> _definition;
  std::shared_ptr<ProviderBuildScope> _scope;
  std::vector<ProviderDependency> _dependencies;
  std::vector<ProviderElementBase*> _dependents;  // one entry per watch
  std::vector<const ProviderElementBase*> _used;   // everything it reached, watched or not; kept for disposal
  bool _building = false;
  bool _disposed = false;
  bool _stale = false;  // a provider it watches changed in the current round
  uint64_t _changedRound = 0;
  uint64_t _completionSeq = 0;
};

template <typename V, typename F>
std::function<void(const V*, const V&)> adaptProviderListener(F listener) {
  if constexpr (std::is_invocable_v<F&, const V*, const V&>) {
    return std::function<void(const V*, const V&)>(std::move(listener));
  } else {
    static_assert(std::is_invocable_v<F&, const V&>,
                  "a listener takes (const V& next) or (const V* previous, const V& next)");
    return [listener = std::move(listener)](const V*, const V& next) mutable { listener(next); };
  }
}

}  // namespace detail

template <typename P>
concept ProviderDefinition = std::derived_from<P, ProviderBase> && requires {
  typename P::Element;
  typename P::Value;
};

// A part of a provider's value (see select()). Watchers are rebuilt, and listeners called,
// only when the selected part changes (compared with ==).
template <typename P, typename F>
struct Selection {
  using Result = std::decay_t<std::invoke_result_t<const F&, const typename P::Value&>>;
  const P& provider;
  F selector;
};

// Base of the provider kinds: gives them select().
template <typename Derived>
class SelectableProvider : public ProviderBase {
 public:
  using ProviderBase::ProviderBase;

  template <typename F>
  Selection<Derived, std::decay_t<F>> select(F&& selector) const {
    return {static_cast<const Derived&>(*this), std::forward<F>(selector)};
  }
};

// What a build uses to reach other providers. It belongs to one build of one provider: once
// that build is disposed, using it throws. Cheap to copy; async builds take it by value.
class Ref {
 public:
  Ref() = default;

  // The provider's value; this build is redone when it changes. Only while building (in an
  // async build: before its first co_await). Reading yourself, directly or not, throws
  // ProviderCycleError.
  template <ProviderDefinition P>
  const typename P::Value& watch(const P& provider) const;
  template <ProviderDefinition P, typename F>
  typename Selection<P, F>::Result watch(const Selection<P, F>& selection) const;
  // watch(provider.select(selector)).
  template <ProviderDefinition P, typename F>
  auto select(const P& provider, F&& selector) const {
    return watch(provider.select(std::forward<F>(selector)));
  }

  // The provider's value without depending on it. Allowed as long as this build is current.
  template <ProviderDefinition P>
  const typename P::Value& read(const P& provider) const;
  template <ProviderDefinition P, typename F>
  typename Selection<P, F>::Result read(const Selection<P, F>& selection) const;

  // Calls `listener` on every change of the provider (or selection) until this build is
  // disposed. `listener` takes (next) or (previous, next); previous is null when unknown.
  template <typename P, typename F>
  void listen(const P& providerOrSelection, F listener, bool fireImmediately = false) const;

  template <ProviderDefinition P>
  typename P::Notifier& notifier(const P& provider) const;
  template <ProviderDefinition P>
  Task<typename P::Data> future(const P& provider) const;
  void invalidate(const ProviderBase& provider) const;

  // Runs `action` when this build is disposed: before a rebuild, or with the container.
  // Actions run in reverse order of registration.
  void onDispose(std::function<void()> action) const;

  ProviderContainer& container() const;

 private:
  friend class detail::ProviderElementBase;
  explicit Ref(std::shared_ptr<detail::ProviderBuildScope> scope) : _scope(std::move(scope)) {}
  detail::ProviderElementBase& owner() const;
  detail::ProviderElementBase& buildingOwner(std::string_view operation) const;

  std::shared_ptr<detail::ProviderBuildScope> _scope;
};

// Holds the value of every provider for one run (or one test). Values are built lazily on
// first use and kept until dispose(); a value is built again when a provider it watched
// changed, in dependency order, and listeners hear of changes only once every value is up to
// date. Main thread only.
class ProviderContainer {
 public:
  explicit ProviderContainer(std::vector<Override> overrides = {});
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  // The provider's value, built on first use. For async kinds an AsyncValue<T>. The reference
  // stays valid until the provider is rebuilt or changes; copy what you keep.
  template <ProviderDefinition P>
  const typename P::Value& read(const P& provider);
  template <ProviderDefinition P, typename F>
  typename Selection<P, F>::Result read(const Selection<P, F>& selection);

  // Calls `listener` after every change until the subscription ends. `listener` takes (next) or
  // (previous, next); previous is null on the immediate call and after an error.
  template <ProviderDefinition P, typename F>
  [[nodiscard]] Subscription listen(const P& provider, F listener, bool fireImmediately = false);
  template <ProviderDefinition P, typename S, typename F>
  [[nodiscard]] Subscription listen(const Selection<P, S>& selection, F listener,
                                    bool fireImmediately = false);
  // Watching from outside (a screen): `onValue(value)` now and after every change.
  template <typename P, typename F>
  [[nodiscard]] Subscription watch(const P& providerOrSelection, F onValue);

  // The notifier object of a notifier, async notifier or state provider.
  template <ProviderDefinition P>
  typename P::Notifier& notifier(const P& provider);
  // For async kinds: waits until the provider is neither loading nor reloading, then gives its
  // value or raises its error.
  template <ProviderDefinition P>
  Task<typename P::Data> future(const P& provider);

  // Builds the provider again now (if it was built), then updates its watchers.
  void invalidate(const ProviderBase& provider);
  bool exists(const ProviderBase& provider) const;
  // Names of the providers built so far, in the order they were first built.
  std::vector<std::string> builtProviders() const;

  // Runs every dispose action, watchers before what they watch, otherwise in reverse order of
  // build completion (the database, built first, closes last). Later use throws.
  void dispose();
  bool disposed() const { return _disposed; }

 private:
  friend class detail::ProviderElementBase;
  friend class Ref;

  void checkThread() const;
  void checkUsable() const;
  detail::ProviderElementBase& elementFor(const ProviderBase& provider);
  template <ProviderDefinition P>
  typename P::Element& typedElement(const P& provider) {
    return static_cast<typename P::Element&>(elementFor(provider));
  }
  const ProviderBase& definitionFor(const ProviderBase& key,
                                    std::shared_ptr<const ProviderBase>& owned) const;
  std::string cycleDescription(const detail::ProviderElementBase& element) const;

  bool mustDeferChanges() const { return !_buildStack.empty() || _rebuildPhase > 0; }
  void deferChange(std::function<void()> change);
  void runDeferredChanges();
  // One round: the origin changed (or is rebuilt first); its watchers are brought up to date in
  // dependency order; then listeners are told, dependencies first.
  void runRound(detail::ProviderElementBase& origin, bool rebuildOrigin);
  void refresh(detail::ProviderElementBase& element);
  std::vector<detail::ProviderElementBase*> watchersInOrder(detail::ProviderElementBase& origin);

  std::thread::id _thread;
  std::unordered_map<const ProviderBase*, std::shared_ptr<const ProviderBase>> _overrides;
  std::unordered_map<const ProviderBase*, std::shared_ptr<detail::ProviderElementBase>> _elements;
  std::vector<const ProviderBase*> _firstBuildOrder;
  std::vector<detail::ProviderElementBase*> _buildStack;
  std::deque<std::function<void()>> _deferred;
  std::vector<detail::ProviderElementBase*>* _roundChanged = nullptr;
  uint64_t _round = 0;
  uint64_t _completionCounter = 0;
  int _rebuildPhase = 0;
  int _notifyDepth = 0;
  bool _drainingDeferred = false;
  bool _disposed = false;
};

// ---- Ref ----

template <ProviderDefinition P>
const typename P::Value& Ref::watch(const P& provider) const {
  auto& self = buildingOwner("watch");
  auto& source = self.container().typedElement(provider);
  self.addDependency(source, {});
  return source.get();
}

template <ProviderDefinition P, typename F>
typename Selection<P, F>::Result Ref::watch(const Selection<P, F>& selection) const {
  using R = typename Selection<P, F>::Result;
  auto& self = buildingOwner("watch");
  auto& source = self.container().typedElement(selection.provider);
  std::optional<R> selected;
  std::exception_ptr failure;
  try {
    selected.emplace(selection.selector(source.get()));
  } catch (...) {
    failure = std::current_exception();
  }
  auto last = std::make_shared<std::optional<R>>(selected);
  self.addDependency(source, [&source, selector = selection.selector, last]() {
    std::optional<R> now;
    try {
      now.emplace(selector(source.get()));
    } catch (...) {
      last->reset();
      return true;
    }
    const bool changed = !*last || !detail::providerValuesEqual(**last, *now);
    *last = std::move(now);
    return changed;
  });
  if (failure) std::rethrow_exception(failure);
  return std::move(*selected);
}

template <ProviderDefinition P>
const typename P::Value& Ref::read(const P& provider) const {
  auto& self = owner();
  auto& source = self.container().typedElement(provider);
  self.noteUse(source);
  return source.get();
}

template <ProviderDefinition P, typename F>
typename Selection<P, F>::Result Ref::read(const Selection<P, F>& selection) const {
  return selection.selector(read(selection.provider));
}

template <typename P, typename F>
void Ref::listen(const P& providerOrSelection, F listener, bool fireImmediately) const {
  auto& self = owner();
  if constexpr (ProviderDefinition<P>) {
    self.noteUse(self.container().typedElement(providerOrSelection));
  } else {
    self.noteUse(self.container().typedElement(providerOrSelection.provider));
  }
  auto subscription = std::make_shared<Subscription>(
      self.container().listen(providerOrSelection, std::move(listener), fireImmediately));
  _scope->disposeActions.push_back([subscription] { subscription->reset(); });
}

template <ProviderDefinition P>
typename P::Notifier& Ref::notifier(const P& provider) const {
  auto& self = owner();
  self.noteUse(self.container().typedElement(provider));
  return self.container().notifier(provider);
}

template <ProviderDefinition P>
Task<typename P::Data> Ref::future(const P& provider) const {
  auto& self = owner();
  self.noteUse(self.container().typedElement(provider));
  return self.container().future(provider);
}

// ---- ProviderContainer ----

template <ProviderDefinition P>
const typename P::Value& ProviderContainer::read(const P& provider) {
  return typedElement(provider).get();
}

template <ProviderDefinition P, typename F>
typename Selection<P, F>::Result ProviderContainer::read(const Selection<P, F>& selection) {
  return selection.selector(read(selection.provider));
}

template <ProviderDefinition P, typename F>
Subscription ProviderContainer::listen(const P& provider, F listener, bool fireImmediately) {
  using V = typename P::Value;
  auto& element = typedElement(provider);
  auto callback = detail::adaptProviderListener<V>(std::move(listener));
  Subscription subscription = element.addListener(callback);
  if (fireImmediately && element.hasValue()) callback(nullptr, element.get());
  return subscription;
}

template <ProviderDefinition P, typename S, typename F>
Subscription ProviderContainer::listen(const Selection<P, S>& selection, F listener,
                                       bool fireImmediately) {
  using V = typename P::Value;
  using R = typename Selection<P, S>::Result;
  auto& element = typedElement(selection.provider);
  auto callback = detail::adaptProviderListener<R>(std::move(listener));
  auto last = std::make_shared<std::optional<R>>();
  if (element.hasValue()) {
    try {
      last->emplace(selection.selector(element.get()));
    } catch (...) {
    }
  }
  Subscription subscription =
      element.addListener([selector = selection.selector, last, callback](const V*, const V& next) {
        R now = selector(next);
        if (*last && detail::providerValuesEqual(**last, now)) return;
        std::optional<R> previous = std::exchange(*last, std::move(now));
        callback(previous ? &*previous : nullptr, **last);
      });
  if (fireImmediately && *last) callback(nullptr, **last);
  return subscription;
}

template <typename P, typename F>
Subscription ProviderContainer::watch(const P& providerOrSelection, F onValue) {
  return listen(providerOrSelection, std::move(onValue), true);
}

template <ProviderDefinition P>
typename P::Notifier& ProviderContainer::notifier(const P& provider) {
  return typedElement(provider).notifier();
}

template <ProviderDefinition P>
Task<typename P::Data> ProviderContainer::future(const P& provider) {
  return P::Element::settled(typedElement(provider));
}

}  // namespace kelvara
