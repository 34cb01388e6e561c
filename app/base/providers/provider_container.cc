/*
 * Implements the container's build, invalidation and disposal machinery. Each element builds in a
 * fresh scope while it sits on the container's build stack, and watches record a dependency edge
 * in both directions. Changes made while anything builds or rebuilds are queued and drained once
 * nothing is building. A round marks the origin's transitive watchers stale, refreshes each in
 * dependency order only if something it watched changed in that round, and then notifies the
 * listeners of every changed element. Disposal removes each element before anything it watched or
 * used, falling back to reverse build-completion order.
 */
#include "app/base/providers/provider_container.h"

#include <algorithm>
#include <unordered_set>

#include "app/base/log.h"

namespace kelvara {

namespace detail {

ProviderElementBase::ProviderElementBase(ProviderContainer& container, const ProviderBase& key,
                                         std::shared_ptr<const ProviderBase> definition)
    : _container(container), _key(key), _definition(std::move(definition)) {}

ProviderElementBase::~ProviderElementBase() = default;

void ProviderElementBase::runBuild() {
  // Each build gets its own scope, so Refs kept from an earlier build still point at the old scope
  // and never register actions on this one.
  _scope = std::make_shared<ProviderBuildScope>(&_container, this);
  Ref ref(_scope);
  _building = true;
  // While the element is on the stack, mustDeferChanges is true and cycleDescription can name the
  // chain; the pop comes after the catch, so a throwing build still leaves the stack balanced.
  _container._buildStack.push_back(this);
  try {
    performBuild(ref);
  } catch (...) {
    storeBuildError(std::current_exception());
  }
  _container._buildStack.pop_back();
  _building = false;
  // This records completion order, not first-use order. Example: A starts, reads the database, the
  // database completes with 1, then A with 2, so dispose removes A before the database.
  _completionSeq = ++_container._completionCounter;
}

void ProviderElementBase::closeScope(bool containerGone) {
  // Removes one entry per recorded dependency; since dependents hold one entry per watch, two
  // watches of the same source remove both.
  for (const auto& dependency : _dependencies) {
    auto& watchers = dependency.source->_dependents;
    auto it = std::find(watchers.begin(), watchers.end(), this);
    if (it != watchers.end()) watchers.erase(it);
  }
  _dependencies.clear();
  // The exchange makes a second call run no actions, and clearing element makes every Ref of this
  // build throw in owner().
  if (auto scope = std::exchange(_scope, nullptr)) {
    scope->element = nullptr;
    if (containerGone) scope->container = nullptr;
    auto actions = std::move(scope->disposeActions);
    // Actions run newest first, each through runGuarded under the element's name.
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
      runGuarded(name() + " (dispose)", *it);
    }
  }
}

void ProviderElementBase::dispose() {
  if (_disposed) return;
  // With containerGone set, the scope's container is cleared as well, so Refs of this build now
  // report the container as disposed.
  closeScope(true);
  _disposed = true;
  onDisposed();
}

void ProviderElementBase::addDependency(ProviderElementBase& source,
                                        std::function<bool()> selectionChanged) {
  _dependencies.push_back({&source, std::move(selectionChanged)});
  source._dependents.push_back(this);
}

void ProviderElementBase::noteUse(ProviderElementBase& source) {
  // Self-use is skipped so stillNeeded never counts an element as needing itself; duplicates are
  // skipped too.
  if (&source == this) return;
  if (std::find(_used.begin(), _used.end(), &source) == _used.end()) _used.push_back(&source);
}

bool ProviderElementBase::mustDeferChanges() const { return _container.mustDeferChanges(); }

void ProviderElementBase::deferChange(std::function<void()> change) {
  _container.deferChange(std::move(change));
}

// A state published outside a build starts a round with this element as an origin that already
// changed.
void ProviderElementBase::propagateChange() { _container.runRound(*this, false); }

}  // namespace detail

// ---- Ref ----

detail::ProviderElementBase& Ref::owner() const {
  if (!_scope) throw std::logic_error("an empty provider Ref was used");
  // The container is checked before the element, so after container disposal the error is
  // ProviderDisposedError, not the rebuilt-Ref error.
  if (!_scope->container || _scope->container->disposed()) {
    throw ProviderDisposedError("provider container was disposed");
  }
  _scope->container->checkThread();
  if (!_scope->element) {
    throw std::logic_error(
        "a Ref was used after its build was disposed (the provider was rebuilt)");
  }
  return *_scope->element;
}

detail::ProviderElementBase& Ref::buildingOwner(std::string_view operation) const {
  auto& self = owner();
  // An async build stays building only until its first suspension hands control back to runBuild,
  // which then clears the flag.
  if (!self.building()) {
    throw std::logic_error(std::string(operation) + " from " + self.name() +
                           " outside its build (in an async build, before the first co_await); "
                           "use read instead");
  }
  return self;
}

void Ref::invalidate(const ProviderBase& provider) const {
  owner().container().invalidate(provider);
}

void Ref::onDispose(std::function<void()> action) const {
  // Called only for its checks: registering on a stale build or disposed container throws.
  owner();
  _scope->disposeActions.push_back(std::move(action));
}

ProviderContainer& Ref::container() const { return owner().container(); }

// ---- ProviderContainer ----

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
    : _thread(std::this_thread::get_id()) {
  // Keyed by the original's address; a later override of the same provider replaces an earlier
  // one.
  for (auto& override : overrides) {
    _overrides[&override.original()] = override.replacement();
  }
}

ProviderContainer::~ProviderContainer() {
  runGuarded("provider container", [this] { dispose(); });
}

void ProviderContainer::checkThread() const {
  if (std::this_thread::get_id() != _thread) {
    throw std::logic_error("the provider container is used from a thread other than the UI thread");
  }
}

void ProviderContainer::checkUsable() const {
  checkThread();
  if (_disposed) throw ProviderDisposedError("provider container was disposed");
}

const ProviderBase& ProviderContainer::definitionFor(
    const ProviderBase& key, std::shared_ptr<const ProviderBase>& owned) const {
  auto it = _overrides.find(&key);
  if (it != _overrides.end()) {
    owned = it->second;
    return *owned;
  }
  // Global definitions outlive every container: share them without owning.
  owned = std::shared_ptr<const ProviderBase>(std::shared_ptr<const ProviderBase>(), &key);
  return key;
}

std::string ProviderContainer::cycleDescription(const detail::ProviderElementBase& element) const {
  std::string chain;
  // Example: stack [A, B] and element A gives "provider cycle: A -> B -> A"; an element not on the
  // stack gives just its name.
  auto it = std::find(_buildStack.begin(), _buildStack.end(), &element);
  for (; it != _buildStack.end(); ++it) chain += (*it)->name() + " -> ";
  return "provider cycle: " + chain + element.name();
}

detail::ProviderElementBase& ProviderContainer::elementFor(const ProviderBase& provider) {
  checkUsable();
  auto found = _elements.find(&provider);
  if (found != _elements.end()) {
    auto& element = *found->second;
    // A found element that is still building was reached again by its own build: a cycle.
    if (element.building()) throw ProviderCycleError(cycleDescription(element));
    // A stale element reached mid-round is refreshed here before its value is returned.
    if (element._stale) refresh(element);
    return element;
  }
  std::shared_ptr<const ProviderBase> owned;
  const ProviderBase& definition = definitionFor(provider, owned);
  auto created = definition.createElement(*this, provider, owned);
  auto& element = *created;
  // Stored before runBuild so a build that reads itself finds the element building and raises a
  // cycle error rather than creating a second element.
  _elements.emplace(&provider, std::move(created));
  _firstBuildOrder.push_back(&provider);
  element.runBuild();
  // Nested reads inside a build leave the queue alone; only a read made with nothing building
  // drains it.
  if (!mustDeferChanges()) runDeferredChanges();
  return element;
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
  checkUsable();
  auto found = _elements.find(&provider);
  if (found == _elements.end()) return;
  // Weak, because the element may be disposed before the deferred change runs.
  std::weak_ptr<detail::ProviderElementBase> weak = found->second;
  if (mustDeferChanges()) {
    deferChange([this, weak] {
      if (auto element = weak.lock(); element && !element->disposed()) runRound(*element, true);
    });
    return;
  }
  runRound(*found->second, true);
}

bool ProviderContainer::exists(const ProviderBase& provider) const {
  checkThread();
  return _elements.count(&provider) > 0;
}

std::vector<std::string> ProviderContainer::builtProviders() const {
  checkThread();
  std::vector<std::string> names;
  for (const auto* provider : _firstBuildOrder) names.push_back(provider->name());
  return names;
}

void ProviderContainer::deferChange(std::function<void()> change) {
  _deferred.push_back(std::move(change));
}

void ProviderContainer::runDeferredChanges() {
  // Prevents recursive draining when a change starts a round; the outer loop picks up whatever
  // that round queued.
  if (_drainingDeferred) return;
  _drainingDeferred = true;
  // Stops if a change disposed the container.
  while (!_deferred.empty() && !_disposed) {
    auto change = std::move(_deferred.front());
    _deferred.pop_front();
    runGuarded("provider change", change);
  }
  _drainingDeferred = false;
}

std::vector<detail::ProviderElementBase*> ProviderContainer::watchersInOrder(
    detail::ProviderElementBase& origin) {
  // Depth-first post-order over the watchers, reversed: every element comes before those
  // that watch it.
  std::vector<detail::ProviderElementBase*> order;
  // The origin is pre-seen so a path back to it does not visit it twice.
  std::unordered_set<detail::ProviderElementBase*> seen{&origin};
  std::function<void(detail::ProviderElementBase*)> visit = [&](detail::ProviderElementBase* e) {
    for (auto* watcher : e->_dependents) {
      if (seen.insert(watcher).second) visit(watcher);
    }
    order.push_back(e);
  };
  visit(&origin);
  // Example: O watched by A and B, A watched by B: post-order is [B, A, O]; dropping O and
  // reversing gives [A, B].
  order.pop_back();  // the origin itself
  std::reverse(order.begin(), order.end());
  return order;
}

void ProviderContainer::refresh(detail::ProviderElementBase& element) {
  // Clearing the flag first means each element is refreshed at most once per round, however it is
  // reached.
  if (!element._stale) return;
  element._stale = false;
  bool dependencyChanged = false;
  for (size_t i = 0; i < element._dependencies.size() && !dependencyChanged; ++i) {
    auto& dependency = element._dependencies[i];
    // The source is refreshed first so its _changedRound is current; the loop stops at the first
    // changed dependency.
    refresh(*dependency.source);
    if (dependency.source->_changedRound != _round) continue;
    // A plain watch counts any change; a selection counts only when selectionChanged reports one,
    // and that call also stores the new selection.
    dependencyChanged = !dependency.selectionChanged || dependency.selectionChanged();
  }
  // An element whose rebuild produced an equal value is not recorded, so its watchers rebuild only
  // if another source changed.
  if (dependencyChanged && element.rebuild()) {
    element._changedRound = _round;
    _roundChanged->push_back(&element);
  }
}

void ProviderContainer::runRound(detail::ProviderElementBase& origin, bool rebuildOrigin) {
  std::vector<detail::ProviderElementBase*> changed;
  {
    // A nested round gets its own changed list; the outer one is restored afterwards.
    auto* outer = std::exchange(_roundChanged, &changed);
    ++_round;
    // Keeps mustDeferChanges true during rebuilds, so states published then are queued until the
    // round ends.
    ++_rebuildPhase;
    // A published state counts as changed; an invalidation continues only if the rebuilt value
    // differs.
    const bool originChanged = rebuildOrigin ? origin.rebuild() : true;
    if (originChanged) {
      origin._changedRound = _round;
      changed.push_back(&origin);
      auto watchers = watchersInOrder(origin);
      // Marking every watcher before refreshing any lets a watcher's rebuild that reads a later
      // one refresh it lazily through elementFor.
      for (auto* watcher : watchers) watcher->_stale = true;
      for (auto* watcher : watchers) refresh(*watcher);
    }
    --_rebuildPhase;
    _roundChanged = outer;
  }
  // _notifyDepth only forbids dispose from listeners; the rebuild phase is over, so changes they
  // make start rounds at once.
  ++_notifyDepth;
  for (auto* element : changed) {
    if (!element->disposed()) element->notifyListeners();
  }
  --_notifyDepth;
  if (!mustDeferChanges()) runDeferredChanges();
}

void ProviderContainer::dispose() {
  checkThread();
  if (_disposed) return;
  if (mustDeferChanges() || _notifyDepth > 0) {
    throw std::logic_error("the provider container cannot be disposed from inside a provider");
  }
  _disposed = true;
  // Queued changes are dropped without running.
  _deferred.clear();
  std::vector<std::shared_ptr<detail::ProviderElementBase>> remaining;
  for (auto& [key, element] : _elements) remaining.push_back(element);
  std::vector<std::shared_ptr<detail::ProviderElementBase>> ordered;
  // Still needed while a remaining element watches it or has reached it in any other way
  // (a read after an await, say): whatever an element used outlives it, the database last.
  auto stillNeeded = [&remaining](const detail::ProviderElementBase* element) {
    // Any remaining watcher keeps it; closeScope removes those entries as each watcher is
    // disposed.
    if (!element->_dependents.empty()) return true;
    for (const auto& other : remaining) {
      if (other.get() == element) continue;
      const auto& used = other->_used;
      if (std::find(used.begin(), used.end(), element) != used.end()) return true;
    }
    return false;
  };
  while (!remaining.empty()) {
    // The latest-built element that nobody still needs; disposing it releases what it used.
    auto pick = remaining.end();
    for (auto it = remaining.begin(); it != remaining.end(); ++it) {
      if (stillNeeded(it->get())) continue;
      // Among elements nobody needs, the highest completion sequence goes first.
      if (pick == remaining.end() || (*it)->_completionSeq > (*pick)->_completionSeq) pick = it;
    }
    // Reached only when every remaining element is needed by another one, as with elements that
    // used each other.
    if (pick == remaining.end()) {
      // Elements that used each other: the latest-built goes first.
      pick = std::max_element(remaining.begin(), remaining.end(), [](auto& a, auto& b) {
        return a->_completionSeq < b->_completionSeq;
      });
    }
    (*pick)->dispose();
    // The shared pointers are kept here, so values outlive _elements.clear() and are destroyed in
    // disposal order.
    ordered.push_back(std::move(*pick));
    remaining.erase(pick);
  }
  _elements.clear();
  for (auto& element : ordered) element.reset();  // values go in the same order
}

}  // namespace kelvara
