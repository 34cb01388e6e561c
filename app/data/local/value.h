#pragma once

#include <concepts>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace kelvara {

// The tag that makes a change-set slot absent: `change.notes = absent;`.
struct Absent {
  explicit constexpr Absent() = default;
};
inline constexpr Absent absent{};

// One slot of a change set. Absent: an update leaves the column alone and an insert gives
// it its SQL default. Present: the value is written. For a nullable column T is
// std::optional<U>, so a present std::nullopt writes NULL:
//   change.syncedAt = std::nullopt;   // present, writes NULL
//   change.syncedAt = absent;         // absent, leaves the column alone
// Values convert only without narrowing (a size_t does not silently become an int64_t).
// Change sets are aggregates filled with designated initializers; with g++ 12 such a
// temporary must not be written inside a co_await expression (it is destroyed twice):
//   TasksCompanion change{.title = "x"};
//   co_await dao.partialUpdate(id, std::move(change));   // not partialUpdate(id, {.title = "x"})
template <typename T>
class Value {
 public:
  using Type = T;

  constexpr Value() = default;
  constexpr Value(Absent) {}
  template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, Value> && !std::same_as<std::remove_cvref_t<U>, Absent> &&
             requires(U&& u) { T{std::forward<U>(u)}; })
  constexpr Value(U&& value) : _value(std::in_place, std::forward<U>(value)) {}

  constexpr bool present() const { return _value.has_value(); }
  const T& value() const {
    if (!_value) throw std::logic_error("value of an absent change-set slot");
    return *_value;
  }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::optional<T> _value;
};

// An argument of a change set's copyWith: not given (the slot is kept), or the slot that
// replaces it, which may itself be absent: `copyWith({.endsOn = absent})`.
template <typename T>
class Replace {
 public:
  constexpr Replace() = default;
  template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, Replace> && std::constructible_from<Value<T>, U &&>)
  constexpr Replace(U&& slot) : _slot(Value<T>(std::forward<U>(slot))) {}

  constexpr bool given() const { return _slot.has_value(); }
  void applyTo(Value<T>& slot) const {
    if (_slot) slot = *_slot;
  }

 private:
  std::optional<Value<T>> _slot;
};

}  // namespace kelvara
