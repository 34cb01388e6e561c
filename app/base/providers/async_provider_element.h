#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/completion.h"
#include "app/base/providers/async_value.h"
#include "app/base/providers/provider_element.h"
#include "app/base/task.h"

namespace kelvara::detail {

// State of the async kinds (future, stream, async notifier): an AsyncValue<T> that a build
// starts as loading (keeping the previous value) and a task or stream completes later. Each
// build has a generation; results of an older one are dropped.
template <typename T>
class AsyncProviderElement : public ProviderElement<AsyncValue<T>> {
  using Base = ProviderElement<AsyncValue<T>>;

 public:
  using Base::Base;

  // Waits until the element is neither loading nor reloading; gives its value or raises.
  static Task<T> settled(AsyncProviderElement& element) {
    return waitSettled(element.weak_from_this(), element.name());
  }

  // A state published by the notifier: outside its build it supersedes a load still under way.
  void publish(AsyncValue<T> next) {
    if (!this->building()) ++_generation;
    this->set(std::move(next));
  }

 protected:
  void startLoading(const std::optional<AsyncValue<T>>& previous) {
    this->_value = previous ? previous->reloading() : AsyncValue<T>::loading();
  }
  uint64_t nextGeneration() { return ++_generation; }

  // A result of build `generation`; dropped when a newer build or a published state replaced
  // it. Arriving while another provider builds, it is applied (and checked) right after.
  void deliver(uint64_t generation, AsyncValue<T> next) {
    if (this->disposed() || generation != _generation) return;
    if (!this->building() && this->mustDeferChanges()) {
      std::weak_ptr<ProviderElementBase> weak = this->weak_from_this();
      this->deferChange([weak, generation, next = std::move(next)]() mutable {
        if (auto element = weak.lock()) {
          static_cast<AsyncProviderElement&>(*element).deliver(generation, std::move(next));
        }
      });
      return;
    }
    this->set(std::move(next));
  }
  void deliverError(uint64_t generation, std::exception_ptr error) {
    if (this->disposed() || generation != _generation) return;
    if (!this->building() && this->mustDeferChanges()) {
      std::weak_ptr<ProviderElementBase> weak = this->weak_from_this();
      this->deferChange([weak, generation, error] {
        if (auto element = weak.lock()) {
          static_cast<AsyncProviderElement&>(*element).deliverError(generation, error);
        }
      });
      return;
    }
    this->set(AsyncValue<T>::error(std::move(error), latestValue()));
  }

  // Runs the build's task; its end becomes the value or the error of this generation.
  void runTask(Task<T> task, std::shared_ptr<const void> keepAlive) {
    detach(drive(this->weak_from_this(), _generation, std::move(task), std::move(keepAlive),
                 this->definitionHandle()),
           this->name());
  }

  void valueAssigned() override {
    if (!this->_value || this->_value->isLoading()) return;
    for (auto& waiter : std::exchange(_waiters, {})) waiter.setValue();
  }
  void storeBuildError(std::exception_ptr error) override {
    this->_value = AsyncValue<T>::error(std::move(error), latestValue());
    this->_error = nullptr;
    valueAssigned();
  }
  void onDisposed() override {
    Base::onDisposed();
    for (auto& waiter : std::exchange(_waiters, {})) {
      waiter.setError(
          std::make_exception_ptr(ProviderDisposedError(this->name() + " was disposed")));
    }
  }

 private:
  std::optional<T> latestValue() const {
    return this->_value ? this->_value->value() : std::nullopt;
  }

  static Task<void> drive(std::weak_ptr<ProviderElementBase> weak, uint64_t generation,
                          Task<T> task, std::shared_ptr<const void> keepAlive,
                          std::shared_ptr<const ProviderBase> definition) {
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
    auto element = weak.lock();
    if (!element) co_return;
    auto& self = static_cast<AsyncProviderElement&>(*element);
    if (error) {
      self.deliverError(generation, std::move(error));
    } else {
      self.deliver(generation, AsyncValue<T>::data(std::move(*value)));
    }
  }

  static Task<T> waitSettled(std::weak_ptr<ProviderElementBase> weak, std::string name) {
    for (;;) {
      Completion<void> settledAgain;
      {
        auto element = weak.lock();
        if (!element || element->disposed()) throw ProviderDisposedError(name + " was disposed");
        auto& self = static_cast<AsyncProviderElement&>(*element);
        const AsyncValue<T>& state = self.get();
        if (!state.isLoading()) {
          if (state.hasError()) std::rethrow_exception(state.error());
          co_return *state.value();
        }
        self._waiters.push_back(settledAgain);
      }
      co_await settledAgain;
    }
  }

  uint64_t _generation = 0;
  std::vector<Completion<void>> _waiters;
};

}  // namespace kelvara::detail
