#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/base/listener_list.h"
#include "app/base/log.h"
#include "app/base/providers/async_value.h"
#include "app/base/providers/provider_container.h"

namespace kelvara::detail {

// The typed part of a provider's state: its value (or the error of its build), the value
// before the latest change (kept until listeners have been told) and the listeners.
template <typename V>
class ProviderElement : public ProviderElementBase {
 public:
  using Listener = std::function<void(const V* previous, const V& next)>;
  using ProviderElementBase::ProviderElementBase;

  bool hasValue() const { return _value.has_value() && !_error; }

  const V& get() const {
    if (_error) std::rethrow_exception(_error);
    if (!_value) throw std::logic_error(name() + " has no value yet (read during its own build)");
    return *_value;
  }

  // A new value from outside the build (a notifier's state, a stream's value, a finished load).
  // Made while another provider builds, it is applied right after that build.
  void set(V next) {
    if (disposed()) throw ProviderDisposedError(name() + " was disposed");
    if (building()) {  // part of the build's own result
      _value = std::move(next);
      _error = nullptr;
      valueAssigned();
      return;
    }
    if (mustDeferChanges()) {
      std::weak_ptr<ProviderElementBase> weak = weak_from_this();
      deferChange([weak, next = std::move(next)]() mutable {
        auto element = weak.lock();
        if (element && !element->disposed()) {
          static_cast<ProviderElement&>(*element).set(std::move(next));
        }
      });
      return;
    }
    if (!_error && _value && providerValuesEqual(*_value, next)) return;
    keepPrevious(std::exchange(_value, std::optional<V>(std::move(next))));
    _error = nullptr;
    valueAssigned();
    propagateChange();
  }

  [[nodiscard]] Subscription addListener(Listener listener) {
    return _listeners.add(std::move(listener));
  }

  bool rebuild() override {
    closeScope();
    std::optional<V> old = std::exchange(_value, std::nullopt);
    std::exception_ptr oldError = std::exchange(_error, nullptr);
    _buildPrevious = &old;
    runBuild();
    _buildPrevious = nullptr;
    if (oldError || _error) {
      if (oldError == _error) return false;  // the same failure passed on again
    } else if (old && _value && providerValuesEqual(*old, *_value)) {
      return false;
    }
    keepPrevious(std::move(old));
    return true;
  }

  void notifyListeners() override {
    if (!_pending) return;
    _pending = false;
    std::optional<V> previous = std::exchange(_pendingPrevious, std::nullopt);
    if (_error) {
      debugLog(name() + " failed: " + describeException(_error));
      return;
    }
    const uint64_t delivery = ++_deliveries;
    _listeners.emitWhile(
        // A listener that changed this value again started a newer delivery to everyone.
        [&] { return _deliveries == delivery && !disposed() && _value && !_error; },
        [&](const Listener& listener) { listener(previous ? &*previous : nullptr, *_value); });
  }

 protected:
  // Puts the build's value into _value, or throws. `previous` is the value before a rebuild.
  virtual void buildValue(Ref& ref, const std::optional<V>& previous) = 0;
  // Called after _value took a new state.
  virtual void valueAssigned() {}

  void performBuild(Ref& ref) override {
    const std::optional<V> none;
    buildValue(ref, _buildPrevious ? *_buildPrevious : none);
    valueAssigned();
  }
  void storeBuildError(std::exception_ptr error) override {
    _value.reset();
    _error = std::move(error);
  }
  void onDisposed() override { _listeners.clear(); }

  std::optional<V> _value;
  std::exception_ptr _error;

 private:
  void keepPrevious(std::optional<V> old) {
    if (_pending) return;  // listeners have not heard of the earlier change yet
    _pendingPrevious = std::move(old);
    _pending = true;
  }

  const std::optional<V>* _buildPrevious = nullptr;
  std::optional<V> _pendingPrevious;
  bool _pending = false;
  ListenerList<const V*, const V&> _listeners{name() + " listener"};
  uint64_t _deliveries = 0;
};

}  // namespace kelvara::detail
