/*
 * Checks ProviderContainer, which builds providers lazily on first read and caches their values.
 * It records what each build watched, so a change rebuilds exactly the dependents. Rebuilds run in
 * dependency order, and listeners are told only once every affected provider is up to date; equal
 * values and unchanged selections notify nobody. Further tests cover errors kept as values, the
 * order of disposal, overrides per container, cycle errors, and uses that are refused after
 * dispose, outside a build and from another thread.
 */
#include "app/base/providers/provider_container.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/base/providers/notifier_provider.h"
#include "app/base/providers/provider.h"

namespace kelvara {
namespace {

using Log = std::vector<std::string>;

TEST(ProviderContainer, BuildsLazilyOnceAndSharesTheValue) {
  // Counts builds of service to show it runs once, although two providers watch it.
  int builds = 0;
  const Provider<std::shared_ptr<int>> service{"service", [&](Ref&) {
                                                 ++builds;
                                                 return std::make_shared<int>(7);
                                               }};
  const Provider<int> first{"first", [&](Ref& ref) { return *ref.watch(service) + 1; }};
  const Provider<int> second{"second", [&](Ref& ref) { return *ref.watch(service) + 2; }};

  ProviderContainer container;
  EXPECT_FALSE(container.exists(service));
  EXPECT_EQ(builds, 0);

  EXPECT_EQ(container.read(first), 8);
  EXPECT_EQ(container.read(second), 9);
  auto a = container.read(service);
  auto b = container.read(service);
  EXPECT_EQ(a, b);
  EXPECT_EQ(builds, 1);
  // Listed in the order first asked for: first, then service inside first's build, then second.
  EXPECT_EQ(container.builtProviders(), (std::vector<std::string>{"first", "service", "second"}));
}

TEST(ProviderContainer, RecordsDependenciesAnewOnEveryBuild) {
  int expensiveBuilds = 0;
  int chooserBuilds = 0;
  const StateProvider<bool> useExpensive{"useExpensive", false};
  const StateProvider<int> input{"input", 1};
  const Provider<int> expensive{"expensive", [&](Ref& ref) {
                                  ++expensiveBuilds;
                                  return ref.watch(input) * 100;
                                }};
  const Provider<int> chooser{"chooser", [&](Ref& ref) {
                                ++chooserBuilds;
                                return ref.watch(useExpensive) ? ref.watch(expensive) : 0;
                              }};

  ProviderContainer container;
  EXPECT_EQ(container.read(chooser), 0);
  // chooser read useExpensive as false and never reached expensive, so expensive was not built.
  EXPECT_FALSE(container.exists(expensive));  // watched only under the condition

  container.notifier(useExpensive).setState(true);
  EXPECT_EQ(container.read(chooser), 100);
  EXPECT_EQ(expensiveBuilds, 1);

  container.notifier(input).setState(2);
  EXPECT_EQ(container.read(chooser), 200);

  container.notifier(useExpensive).setState(false);
  const int buildsWhenDropped = chooserBuilds;
  // chooser's last build did not watch expensive, so the input change no longer reaches chooser.
  container.notifier(input).setState(3);  // no longer watched by chooser
  EXPECT_EQ(container.read(chooser), 0);
  EXPECT_EQ(chooserBuilds, buildsWhenDropped);
  // expensive is still built and follows input: 3 × 100.
  EXPECT_EQ(container.read(expensive), 300);  // kept alive and up to date
}

TEST(ProviderContainer, SelectRebuildsAndNotifiesOnlyWhenTheSelectedPartChanges) {
  int parityBuilds = 0;
  const StateProvider<int> counter{"counter", 0};
  const Provider<std::string> parity{"parity", [&](Ref& ref) {
                                       ++parityBuilds;
                                       const bool odd =
                                           ref.select(counter, [](int v) { return v % 2 != 0; });
                                       return std::string(odd ? "odd" : "even");
                                     }};

  ProviderContainer container;
  EXPECT_EQ(container.read(parity), "even");
  std::vector<std::pair<std::optional<bool>, bool>> heard;
  auto sub = container.listen(
      counter.select([](int v) { return v >= 10; }), [&](const bool* previous, const bool& next) {
        heard.emplace_back(previous ? std::optional<bool>(*previous) : std::nullopt, next);
      });

  struct Step {
    int value;
    const char* parity;
    int parityBuilds;
  };
  // Each step gives the counter value, the expected parity and the total parity builds. 2 and 4
  // stay even with no rebuild, 5 turns odd and rebuilds, 11 stays odd, and 12 and 3 each flip it.
  const Step steps[] = {{2, "even", 1}, {4, "even", 1},  {5, "odd", 2},
                        {11, "odd", 2}, {12, "even", 3}, {3, "odd", 4}};
  for (const auto& step : steps) {
    container.notifier(counter).setState(step.value);
    EXPECT_EQ(container.read(parity), step.parity) << step.value;
    EXPECT_EQ(parityBuilds, step.parityBuilds) << step.value;
  }
  // Crossing 10 going up (at 11) and going down (at 3); nothing in between.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], std::make_pair(std::optional<bool>(false), true));
  EXPECT_EQ(heard[1], std::make_pair(std::optional<bool>(true), false));
}

TEST(ProviderContainer, ListenWithAndWithoutFiringImmediately) {
  const StateProvider<int> counter{"counter", 5};
  ProviderContainer container;

  Log heard;
  // listen fires only on later changes and gets a pointer to the previous value.
  auto later = container.listen(counter, [&](const int* previous, const int& next) {
    heard.push_back("later " + (previous ? std::to_string(*previous) : "-") + ">" +
                    std::to_string(next));
  });
  // watch fires at once with the current value, then on each change.
  auto now = container.watch(
      counter, [&](const int& next) { heard.push_back("now " + std::to_string(next)); });
  EXPECT_EQ(heard, (Log{"now 5"}));

  container.notifier(counter).setState(6);
  // Setting an equal value notifies nobody.
  container.notifier(counter).setState(6);  // equal: nobody is told
  later.reset();
  container.notifier(counter).setState(7);
  // After its reset, "later" hears nothing, so 7 reaches only "now".
  EXPECT_EQ(heard, (Log{"now 5", "later 5>6", "now 6", "now 7"}));
}

TEST(ProviderContainer, ListenersAreGuardedAndMayLeaveDuringADelivery) {
  const StateProvider<int> counter{"counter", 0};
  ProviderContainer container;
  Log heard;
  Subscription third;
  auto failing = container.listen(counter, [&](const int& next) {
    heard.push_back("failing " + std::to_string(next));
    throw std::runtime_error("listener broke");
  });
  auto second = container.listen(counter, [&](const int& next) {
    heard.push_back("second " + std::to_string(next));
    third.reset();  // not called for this change either
  });
  // Added after second, so second's reset in the first delivery means third never runs.
  third = container.listen(
      counter, [&](const int& next) { heard.push_back("third " + std::to_string(next)); });

  EXPECT_NO_THROW(container.notifier(counter).setState(1));
  EXPECT_NO_THROW(container.notifier(counter).setState(2));
  // The exception from failing is contained each time, and the state change still holds.
  EXPECT_EQ(heard, (Log{"failing 1", "second 1", "failing 2", "second 2"}));
  EXPECT_EQ(container.read(counter), 2);
}

TEST(ProviderContainer, ListenInsideABuildEndsWithThatBuild) {
  Log heard;
  const StateProvider<int> counter{"counter", 0};
  const StateProvider<int> generation{"generation", 1};
  const Provider<int> observer{"observer", [&](Ref& ref) {
                                 const int g = ref.watch(generation);
                                 // A listen made during a build is owned by that build.
                                 ref.listen(counter, [&heard, g](const int& v) {
                                   heard.push_back(std::to_string(g) + ":" + std::to_string(v));
                                 });
                                 return g;
                               }};
  ProviderContainer container;
  container.read(observer);
  container.notifier(counter).setState(1);
  // The generation change rebuilds observer: the first listener goes, and a new one for generation
  // 2 starts.
  container.notifier(generation).setState(2);  // the first build's listener goes
  container.notifier(counter).setState(2);
  EXPECT_EQ(heard, (Log{"1:1", "2:2"}));
}

TEST(ProviderContainer, RebuildsInDependencyOrderAndNotifiesOnlyWhenAllAreUpToDate) {
  Log log;
  const StateProvider<int> a{"a", 1};
  // b logs each build and the disposal of the build before it.
  const Provider<int> b{
      "b", [&](Ref& ref) {
        const int v = ref.watch(a) * 2;
        log.push_back("build b" + std::to_string(v));
        ref.onDispose([&log, v] { log.push_back("dispose b" + std::to_string(v)); });
        return v;
      }};
  const Provider<int> c{"c", [&](Ref& ref) { return ref.watch(a) + 1; }};
  const Provider<int> d{"d", [&](Ref& ref) {
                          const int bv = ref.watch(b);
                          const int cv = ref.watch(c);
                          // Never an in-between state: b and c already follow the new a.
                          EXPECT_EQ(bv, ref.read(a) * 2);
                          EXPECT_EQ(cv, ref.read(a) + 1);
                          log.push_back("build d" + std::to_string(bv + cv));
                          return bv + cv;
                        }};

  ProviderContainer container;
  // The listeners check that b and c already follow the new a when they are told.
  auto sub = container.listen(d, [&](const int* previous, const int& next) {
    EXPECT_EQ(container.read(b), container.read(a) * 2);
    EXPECT_EQ(container.read(c), container.read(a) + 1);
    log.push_back("heard d" + std::to_string(*previous) + ">" + std::to_string(next));
  });
  auto subB = container.listen(
      b, [&](const int& next) { log.push_back("heard b" + std::to_string(next)); });
  EXPECT_EQ(container.read(d), 4);
  log.clear();

  container.notifier(a).setState(3);
  // From a = 3, the old b is disposed before b is rebuilt as 6, c goes to 4 unlogged, and d goes
  // to 10. Only then are listeners told, b's listener before d's, although d's was added first.
  EXPECT_EQ(log, (Log{"dispose b2", "build b6", "build d10", "heard b6", "heard d4>10"}));
}

TEST(ProviderContainer, StateSetByAListenerIsSeenAtOnceAndItsWatchersFollow) {
  const StateProvider<std::optional<int>> pendingTab{"pendingTab", std::nullopt};
  const Provider<std::string> label{"label", [&](Ref& ref) {
                                      const auto tab = ref.watch(pendingTab);
                                      return tab ? "tab " + std::to_string(*tab)
                                                 : std::string("none");
                                    }};
  ProviderContainer container;
  Log seen;
  // Listeners may set state. The nested change is applied, and the listener is called again with
  // nullopt, which it ignores.
  auto sub = container.listen(pendingTab, [&](const std::optional<int>& tab) {
    if (!tab) return;
    // The read sees label already rebuilt from the new tab.
    seen.push_back(container.read(label));
    container.notifier(pendingTab).setState(std::nullopt);  // consumed
    seen.push_back(container.read(label));
  });
  container.notifier(pendingTab).setState(1);
  EXPECT_EQ(seen, (Log{"tab 1", "none"}));
  EXPECT_EQ(container.read(pendingTab), std::nullopt);
}

TEST(ProviderContainer, ABuildErrorIsKeptAndPassedToWatchersUntilItsCauseChanges) {
  const StateProvider<int> input{"input", -1};
  const Provider<int> checked{"checked", [&](Ref& ref) {
                                const int v = ref.watch(input);
                                if (v < 0) throw std::invalid_argument("negative input");
                                return v;
                              }};
  const Provider<int> doubled{"doubled", [&](Ref& ref) { return ref.watch(checked) * 2; }};

  ProviderContainer container;
  // The error is stored as checked's value and passed on to doubled, which watches checked.
  EXPECT_THROW(container.read(doubled), std::invalid_argument);
  EXPECT_THROW(container.read(checked), std::invalid_argument);
  container.notifier(input).setState(4);
  // Changing input rebuilds checked, which no longer throws, and doubled follows: 4 × 2.
  EXPECT_EQ(container.read(doubled), 8);
}

TEST(ProviderContainer, DisposesWatchersFirstThenInReverseBuildCompletionOrder) {
  Log log;
  // Makes a provider body that logs name at disposal and returns 0.
  auto logged = [&log](const char* name) {
    return [&log, name](Ref& ref) {
      ref.onDispose([&log, name] { log.push_back(name); });
      return 0;
    };
  };
  const StateProvider<int> source{"source", 0};
  const Provider<int> database{"database", [&](Ref& ref) { return logged("database")(ref); }};
  const Provider<int> repository{"repository", [&](Ref& ref) {
                                   ref.watch(database);
                                   return logged("repository")(ref);
                                 }};
  const Provider<int> parity{"parity", [&](Ref& ref) {
                               ref.watch(database);
                               const int v = ref.watch(source) % 2;
                               logged("parity")(ref);
                               return v;
                             }};
  const Provider<int> screen{"screen", [&](Ref& ref) {
                               ref.watch(repository);
                               ref.watch(parity);
                               return logged("screen")(ref);
                             }};

  ProviderContainer container;
  container.read(screen);
  container.notifier(source).setState(2);  // parity is rebuilt after screen, with the same value
  // Source 2 keeps parity at 0, so screen is not rebuilt; only the replaced parity build was
  // disposed.
  ASSERT_EQ(log, (Log{"parity"}));
  log.clear();

  container.dispose();
  // Builds completed in the order database, repository, screen, then the new parity. screen still
  // goes before parity because it watches parity, and the rest go in reverse completion order.
  EXPECT_EQ(log, (Log{"screen", "parity", "repository", "database"}));
  EXPECT_TRUE(container.disposed());
}

// A notifier that reaches a provider only later, through read, listen or its notifier; what it
// reached is still there while it is disposed.
class LateUser : public Notifier<int> {
 public:
  // Keeps references to the providers and the log, so they must outlive the notifier.
  LateUser(const Provider<std::shared_ptr<bool>>& resource, const StateProvider<int>& counter, Log& log)
      : _resource(resource), _counter(counter), _log(log) {}
  int build(Ref& ref) override {
    // At disposal, records whether the resource reached later is still open.
    ref.onDispose([this] {
      _log.push_back(std::string("user sees resource ") + (_seen && **_seen ? "open" : "closed"));
    });
    return 0;
  }
  // Reaches the resource through read only, after the build has finished.
  void useByRead() { _seen = ref().read(_resource); }
  void useByListen() {
    // Starts a listen from outside a build before reading the resource.
    ref().listen(_counter, [](const int&) {});
    _seen = ref().read(_resource);
  }

 private:
  const Provider<std::shared_ptr<bool>>& _resource;
  const StateProvider<int>& _counter;
  Log& _log;
  // Empty until one of the use methods has run.
  std::optional<std::shared_ptr<bool>> _seen;
};

TEST(ProviderContainer, WhatAProviderReachedWithoutWatchingOutlivesIt) {
  // Runs once reaching the resource by read, and once by listen plus read.
  for (const bool byListen : {false, true}) {
    Log log;
    const StateProvider<int> counter{"counter", 0};
    const Provider<std::shared_ptr<bool>> resource{"resource", [&](Ref& ref) {
                                                     auto open = std::make_shared<bool>(true);
                                                     ref.onDispose([&log, open] {
                                                       *open = false;
                                                       log.push_back("resource closed");
                                                     });
                                                     return open;
                                                   }};
    const NotifierProvider<LateUser> user{"user", [&] { return std::make_shared<LateUser>(resource, counter, log); }};

    ProviderContainer container;
    container.read(user);  // built first, so later in the reverse build order
    if (byListen) {
      container.notifier(user).useByListen();
    } else {
      container.notifier(user).useByRead();
    }
    container.dispose();
    // Although user finished building first, the resource it reached later outlived it.
    EXPECT_EQ(log, (Log{"user sees resource open", "resource closed"})) << (byListen ? "listen" : "read");
  }
}

TEST(ProviderContainer, UseAfterDisposeThrows) {
  const StateProvider<int> counter{"counter", 0};
  const Provider<int> doubled{"doubled", [&](Ref& ref) { return ref.watch(counter) * 2; }};
  std::optional<ProviderContainer> container(std::in_place);
  auto sub = container->listen(doubled, [](const int&) {});
  container->dispose();

  EXPECT_THROW(container->read(doubled), ProviderDisposedError);
  // A selection of a provider is refused just as the provider itself is.
  EXPECT_THROW(container->read(counter.select([](int v) { return v; })), ProviderDisposedError);
  EXPECT_THROW((void)container->listen(counter, [](const int&) {}), ProviderDisposedError);
  EXPECT_THROW(container->notifier(counter), ProviderDisposedError);
  container.reset();
  sub.reset();  // a subscription outliving its container is harmless
}

class Greeter : public Notifier<std::string> {
 public:
  std::string build(Ref&) override { return "hello"; }
  // Virtual, so the subclass given by an override can change what it does.
  virtual void wave() { setState("waved"); }
};

class QuietGreeter final : public Greeter {
 public:
  std::string build(Ref&) override { return "psst"; }
  // The overriding notifier's own state change, which shows the subclass is in use.
  void wave() override { setState("nod"); }
};

TEST(ProviderContainer, OverridesReplaceABuildOrAValue) {
  int originalBuilds = 0;
  const Provider<int> base{"base", [&](Ref&) {
                             ++originalBuilds;
                             return 1;
                           }};
  const Provider<int> derived{"derived", [&](Ref& ref) { return ref.watch(base) + 1; }};
  const StateProvider<int> start{"start", 0};
  const Provider<int> fromStart{"fromStart", [&](Ref& ref) { return ref.watch(start) * 10; }};
  const NotifierProvider<Greeter> greeter{"greeter"};

  // These overrides apply to this container only.
  ProviderContainer container({
      base.overrideWithValue(41),
      fromStart.overrideWith([&](Ref& ref) { return ref.watch(start) * 100; }),
      start.overrideWithValue(3),
      greeter.overrideWith([] { return std::make_shared<QuietGreeter>(); }),
  });
  EXPECT_EQ(container.read(derived), 42);
  // A value override skips the original build, so derived sees 41 + 1.
  EXPECT_EQ(originalBuilds, 0);
  // overrideWith replaces the build: start, overridden to 3, times 100.
  EXPECT_EQ(container.read(fromStart), 300);
  container.notifier(start).setState(4);
  EXPECT_EQ(container.read(fromStart), 400);
  EXPECT_EQ(container.read(greeter), "psst");
  container.notifier(greeter).wave();
  EXPECT_EQ(container.read(greeter), "nod");

  ProviderContainer plain;  // overrides belong to their container only
  EXPECT_EQ(plain.read(derived), 2);
  EXPECT_EQ(plain.read(greeter), "hello");
}

struct CycleProviders {
  // Declared together so that each build can name the others.
  static const Provider<int> first;
  static const Provider<int> second;
  static const Provider<int> self;
};
// first and second watch each other.
const Provider<int> CycleProviders::first{
    "first", [](Ref& ref) { return ref.watch(CycleProviders::second); }};
const Provider<int> CycleProviders::second{
    "second", [](Ref& ref) { return ref.watch(CycleProviders::first); }};
// self reaches itself by read, which also counts as a cycle.
const Provider<int> CycleProviders::self{"self",
                                         [](Ref& ref) { return ref.read(CycleProviders::self); }};

TEST(ProviderContainer, ACycleIsAClearError) {
  ProviderContainer container;
  struct Case {
    const Provider<int>* provider;
    const char* message;
  };
  const Case cases[] = {
      {&CycleProviders::first, "provider cycle: first -> second -> first"},
      {&CycleProviders::self, "provider cycle: self -> self"},
  };
  for (const auto& c : cases) {
    try {
      container.read(*c.provider);
      ADD_FAILURE() << "no cycle error for " << c.provider->name();
    } catch (const ProviderCycleError& e) {
      // The message names the path from the provider that was read back to the repeat.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  const Provider<int> fine{"fine", [](Ref&) { return 1; }};
  // A cycle error leaves the container usable for other providers.
  EXPECT_EQ(container.read(fine), 1);
}

TEST(ProviderContainer, WatchOutsideABuildAndUseFromAnotherThreadAreRefused) {
  const StateProvider<int> counter{"counter", 0};
  std::optional<Ref> kept;
  const Provider<int> keeper{"keeper", [&](Ref& ref) {
                               // Copies the Ref out of the build so it can be used after the build
                               // has returned.
                               kept = ref;
                               return 0;
                             }};
  ProviderContainer container;
  container.read(keeper);
  // Watching through the Ref after its build has returned is refused.
  EXPECT_THROW(kept->watch(counter), std::logic_error);
  EXPECT_EQ(kept->read(counter), 0);  // reading stays allowed while the build is current

  bool refused = false;
  std::thread other([&] {
    try {
      // A read from a thread other than the test's is refused with logic_error.
      container.read(counter);
    } catch (const std::logic_error&) {
      refused = true;
    }
  });
  other.join();
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace kelvara
