#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/base/log.h"
#include "app/base/subscription.h"

namespace kelvara {

// The listeners of one event, called on the UI thread in the order they were added. Each call
// is guarded: a listener that raises is logged under the list's context and the others still
// run. While a delivery runs, a listener may end its own or another's subscription (a removed
// listener is not called, not even later in the same delivery), add one (it hears the next
// delivery), emit again, or destroy the list with its owner (nobody further is called: the
// arguments may have gone with the owner). A Subscription may outlive the list.
//
// `Params` are the listener's parameters as written: ListenerList<const Event&>,
// ListenerList<const V*, const V&>.
template <typename... Params>
class ListenerList {
 public:
  using Listener = std::function<void(Params...)>;

  explicit ListenerList(std::string context = "Event listener failed")
      : _state(std::make_shared<State>()) {
    _state->context = std::move(context);
  }
  // Ends every subscription: the handles still held elsewhere then do nothing.
  ~ListenerList() { clear(); }
  ListenerList(const ListenerList&) = delete;
  ListenerList& operator=(const ListenerList&) = delete;

  [[nodiscard]] Subscription add(Listener listener) {
    auto slot = std::make_shared<Slot>(Slot{std::move(listener), true});
    _state->slots.push_back(slot);
    std::weak_ptr<State> weakState = _state;
    std::weak_ptr<Slot> weakSlot = slot;
    return Subscription([weakState, weakSlot] {
      auto state = weakState.lock();
      auto slot = weakSlot.lock();
      if (state && slot) remove(*state, *slot);
    });
  }

  // Calls every listener with `args`.
  void emit(Params... args) {
    emitWhile([] { return true; }, [&](const Listener& listener) { listener(args...); });
  }

  // Calls `call(listener)` for each listener while `proceed()` holds, checked before each one:
  // for owners whose delivery can be overtaken by a newer one or end with the owner.
  template <typename Proceed, typename Call>
  void emitWhile(Proceed&& proceed, Call&& call) {
    auto state = _state;  // held by the delivery: a listener may destroy the list
    const std::vector<std::shared_ptr<Slot>> snapshot = state->slots;
    for (const auto& slot : snapshot) {
      if (!proceed()) break;
      if (!slot->subscribed) continue;
      runGuarded(state->context, [&] { call(slot->listener); });
    }
  }

  // Ends every subscription; a delivery under way calls nobody further.
  void clear() {
    // Listeners go after the list is settled: what they capture may end other subscriptions.
    auto slots = std::exchange(_state->slots, {});
    for (auto& slot : slots) slot->subscribed = false;
  }

  bool empty() const { return _state->slots.empty(); }
  size_t size() const { return _state->slots.size(); }

 private:
  struct Slot {
    Listener listener;
    bool subscribed;
  };
  struct State {
    std::string context;
    std::vector<std::shared_ptr<Slot>> slots;
  };

  static void remove(State& state, Slot& slot) {
    slot.subscribed = false;
    auto it = std::find_if(state.slots.begin(), state.slots.end(),
                           [&](const std::shared_ptr<Slot>& s) { return s.get() == &slot; });
    if (it == state.slots.end()) return;
    // Released after the erase: the listener's captures may end other subscriptions.
    const std::shared_ptr<Slot> released = std::move(*it);
    state.slots.erase(it);
  }

  std::shared_ptr<State> _state;
};

}  // namespace kelvara
