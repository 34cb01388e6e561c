#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/base/providers/async_provider_element.h"
#include "app/base/providers/async_value.h"
#include "app/base/providers/provider_container.h"
#include "app/base/providers/provider_definition.h"
#include "app/base/task.h"

namespace kelvara {

template <typename T>
class FutureProvider;

namespace detail {
template <typename T>
class FutureElement final : public AsyncProviderElement<T> {
 public:
  FutureElement(ProviderContainer& container, const ProviderBase& key,
                std::shared_ptr<const ProviderBase> self, const FutureProvider<T>& definition)
      : AsyncProviderElement<T>(container, key, std::move(self)), _definition(definition) {}

 protected:
  void buildValue(Ref& ref, const std::optional<AsyncValue<T>>& previous) override {
    this->startLoading(previous);
    this->nextGeneration();
    this->runTask(_definition.build()(ref), nullptr);
  }

 private:
  const FutureProvider<T>& _definition;
};
}  // namespace detail

// A value made by one task (a count read from the store): loading, then the value or the
// error; rebuilt, keeping the last value while loading, when what it watched changes.
//
//   const FutureProvider<int> totalCountProvider{"totalCount", [](Ref ref) -> Task<int> {
//     auto repo = ref.watch(pomodoroRepoProvider);  // watch before the first co_await
//     co_return co_await repo->countCompletedWork();
//   }};
// The build takes its Ref by value (a coroutine must not hold references to its arguments).
template <typename T>
class FutureProvider final : public BuiltProvider<FutureProvider<T>, std::function<Task<T>(Ref)>,
                                                  detail::FutureElement<T>> {
  using Base =
      BuiltProvider<FutureProvider<T>, std::function<Task<T>(Ref)>, detail::FutureElement<T>>;

 public:
  using Data = T;
  using Value = AsyncValue<T>;
  using Base::Base;

  Override overrideWithValue(T value) const {
    return this->overrideWith([value = std::move(value)](Ref) { return readyTask(value); });
  }
};

}  // namespace kelvara
