/*
 * Checks ListenerList against changes made from inside a delivery: leaving, removing others,
 * adding, nested emits, throwing, clearing and destroying the list. Harness builds three listeners
 * a, b and c. The chosen one runs an action on the first event, and emitTwice shows what that did
 * to the current delivery and to the next one. Further tests cover moving and resetting handles,
 * listeners whose release ends other subscriptions, and emitWhile stopping early.
 */
#include "app/base/listener_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvara {
namespace {

using Calls = std::vector<std::string>;

// Three listeners a, b, c on one list; one of them does something during the first delivery.
struct Harness {
  // Held by pointer so that the "destroys the list" case can free it during a delivery.
  std::unique_ptr<ListenerList<int>> list = std::make_unique<ListenerList<int>>("test listener");
  Calls calls;
  Subscription a, b, c, added;

  // Each listener logs its name and value, then runs onFirst only for value 1.
  Subscription listener(std::string name, std::function<void(Harness&)> onFirst) {
    return list->add([this, name, onFirst](int v) {
      calls.push_back(name + std::to_string(v));
      if (v == 1 && onFirst) onFirst(*this);
      // Reads its own captures after the action: a listener that ended its own subscription
      // is still whole until its call returns.
      if (name.empty() || calls.empty()) std::abort();
    });
  }
  void emitTwice() {
    list->emit(1);
    // emit(1) may have destroyed the list, so the second event is sent only if the list still
    // exists.
    if (list) list->emit(2);
  }
};

struct ReentrancyCase {
  const char* what;
  char actor;  // the listener that acts
  std::function<void(Harness&)> action;
  Calls expected;  // over emit(1) and emit(2)
};

TEST(ListenerList, ListenersMayChangeTheListDuringADelivery) {
  const std::vector<ReentrancyCase> cases = {
      {"leaves", 'a', [](Harness& h) { h.a.reset(); }, {"a1", "b1", "c1", "b2", "c2"}},
      {"removes a later one", 'a', [](Harness& h) { h.b.reset(); }, {"a1", "c1", "a2", "c2"}},
      {"removes an earlier one",
       'b',
       [](Harness& h) { h.a.reset(); },
       {"a1", "b1", "c1", "b2", "c2"}},
      {"removes every other",
       'b',
       [](Harness& h) {
         // b ends a and c during the first event: c is skipped at once, and only b is left for the
         // second event.
         h.a.reset();
         h.c.reset();
       },
       {"a1", "b1", "b2"}},
      {"adds one",
       'a',
       [](Harness& h) {
         // A listener added during emit(1) is not called for that event; it is called last for
         // emit(2).
         h.added = h.list->add([&h](int v) { h.calls.push_back("d" + std::to_string(v)); });
       },
       {"a1", "b1", "c1", "a2", "b2", "c2", "d2"}},
      {"emits again",
       'b',
       [](Harness& h) { h.list->emit(9); },
       {"a1", "b1", "a9", "b9", "c9", "c1", "a2", "b2", "c2"}},
      {"raises",
       'a',
       [](Harness&) { throw std::runtime_error("listener broke"); },
       {"a1", "b1", "c1", "a2", "b2", "c2"}},
      {"raises something odd",
       'b',
       [](Harness&) { throw 42; },
       {"a1", "b1", "c1", "a2", "b2", "c2"}},
      {"clears the list", 'a', [](Harness& h) { h.list->clear(); }, {"a1"}},
      {"destroys the list", 'b', [](Harness& h) { h.list.reset(); }, {"a1", "b1"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    Harness h;
    // Only the actor gets the action; the others get an empty function, which listener skips.
    auto actionOf = [&](char name) { return name == test.actor ? test.action : nullptr; };
    h.a = h.listener("a", actionOf('a'));
    h.b = h.listener("b", actionOf('b'));
    h.c = h.listener("c", actionOf('c'));
    EXPECT_NO_THROW(h.emitTwice());
    EXPECT_EQ(h.calls, test.expected);
    // Every handle may outlive the list.
    h.list.reset();
    h.a.reset();
    h.b.reset();
    h.added.reset();
  }
}

TEST(ListenerList, HandlesCountAndOutliveTheList) {
  auto list = std::make_unique<ListenerList<>>();
  int heard = 0;
  Subscription first = list->add([&] { ++heard; });
  Subscription second = list->add([&] { ++heard; });
  EXPECT_EQ(list->size(), 2u);

  // Moving transfers the subscription, and the moved-from handle tests false.
  Subscription moved = std::move(first);
  EXPECT_FALSE(first);
  first.reset();  // the moved-from handle ends nothing
  EXPECT_EQ(list->size(), 2u);
  moved.reset();
  // A second reset on the same handle does nothing, so the count drops by one only.
  moved.reset();
  EXPECT_EQ(list->size(), 1u);

  list->emit();
  EXPECT_EQ(heard, 1);
  list.reset();
  // The handle stays true after its list is destroyed; only reset clears it.
  EXPECT_TRUE(second);
  second.reset();  // the list is gone: harmless
}

// What a listener holds may end other subscriptions when the listener goes: the list is
// settled before it lets a listener go.
TEST(ListenerList, ReleasingAListenerMayEndOthers) {
  // Its destructor ends another subscription, so freeing a listener that holds one runs code
  // against the list.
  struct EndsOnRelease {
    explicit EndsOnRelease(Subscription* other) : other(other) {}
    ~EndsOnRelease() { other->reset(); }
    Subscription* other;
  };
  for (const char* how : {"reset", "clear", "destroy"}) {
    SCOPED_TRACE(how);
    auto list = std::make_unique<ListenerList<int>>();
    Calls calls;
    Subscription b;
    auto holder = std::make_shared<EndsOnRelease>(&b);
    Subscription a = list->add([holder](int) {});
    // Leaves the lambda in a as holder's only owner, so releasing a's listener runs the destructor
    // that ends b.
    holder.reset();
    b = list->add([&](int) { calls.push_back("b"); });
    Subscription c = list->add([&](int) { calls.push_back("c"); });
    if (std::string(how) == "reset") {
      a.reset();
      // Ending a released its listener, which ended b before the reset returned.
      EXPECT_FALSE(b);
      list->emit(1);
      EXPECT_EQ(calls, (Calls{"c"}));
    } else if (std::string(how) == "clear") {
      list->clear();
      EXPECT_TRUE(list->empty());
      list->emit(1);
      EXPECT_TRUE(calls.empty());
    } else {
      list.reset();
    }
    EXPECT_FALSE(b);
  }
}

// emitWhile asks the predicate before each listener. Once a bumps generation, the predicate fails
// and b is skipped.
TEST(ListenerList, EmitWhileStopsWhenTheOwnerSaysSo) {
  ListenerList<int> list;
  Calls calls;
  int generation = 1;
  auto a = list.add([&](int v) {
    calls.push_back("a" + std::to_string(v));
    ++generation;  // a newer delivery overtakes this one
  });
  auto b = list.add([&](int v) { calls.push_back("b" + std::to_string(v)); });
  const int delivery = generation;
  // The second argument receives each listener and decides how to call it, here with 5.
  list.emitWhile([&] { return generation == delivery; }, [](const auto& listener) { listener(5); });
  EXPECT_EQ(calls, (Calls{"a5"}));
}

}  // namespace
}  // namespace kelvara
