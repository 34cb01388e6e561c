#pragma once

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

namespace kelvara {

namespace detail {
// The container compares old and new values with ==; a type without one counts as changed
// on every rebuild.
template <typename T>
bool providerValuesEqual(const T& a, const T& b) {
  if constexpr (std::equality_comparable<T>) {
    return a == b;
  } else {
    return false;
  }
}
}  // namespace detail

// The state of a value that arrives later: loading, a value, or an error. A reload keeps the
// last value, and an error after a value keeps it too, so screens can go on showing it.
template <typename T>
class AsyncValue {
 public:
  static AsyncValue loading() { return AsyncValue(true, std::nullopt, nullptr); }
  static AsyncValue data(T value) { return AsyncValue(false, std::move(value), nullptr); }
  static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
    return AsyncValue(false, std::move(previous), std::move(error));
  }

  // Loading again, holding on to this state's value (a reload after an error forgets the error).
  AsyncValue reloading() const { return AsyncValue(true, _value, nullptr); }

  bool isLoading() const { return _loading; }
  bool hasValue() const { return _value.has_value(); }
  bool hasError() const { return static_cast<bool>(_error); }

  // The latest value, also while reloading and after a failed reload.
  const std::optional<T>& value() const { return _value; }
  const std::exception_ptr& error() const { return _error; }

  // What a reader takes as the current value: the latest value; none while loading for the first
  // time; an error without any earlier value is raised.
  const std::optional<T>& current() const {
    if (_error && !_value) std::rethrow_exception(_error);
    return _value;
  }

  friend bool operator==(const AsyncValue& a, const AsyncValue& b) {
    if (a._loading != b._loading || a._error != b._error) return false;
    if (a._value.has_value() != b._value.has_value()) return false;
    return !a._value || detail::providerValuesEqual(*a._value, *b._value);
  }

 private:
  AsyncValue(bool loading, std::optional<T> value, std::exception_ptr error)
      : _loading(loading), _value(std::move(value)), _error(std::move(error)) {}

  bool _loading;
  std::optional<T> _value;
  std::exception_ptr _error;
};

}  // namespace kelvara
