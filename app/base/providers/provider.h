#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/base/providers/provider_container.h"
#include "app/base/providers/provider_definition.h"
#include "app/base/providers/provider_element.h"

namespace kelvara {

template <typename T>
class Provider;

namespace detail {
template <typename T>
class PlainProviderElement final : public ProviderElement<T> {
 public:
  PlainProviderElement(ProviderContainer& container, const ProviderBase& key,
                       std::shared_ptr<const ProviderBase> self, const Provider<T>& definition)
      : ProviderElement<T>(container, key, std::move(self)), _definition(definition) {}

 protected:
  void buildValue(Ref& ref, const std::optional<T>&) override {
    this->_value.emplace(_definition.build()(ref));
  }

 private:
  const Provider<T>& _definition;
};
}  // namespace detail

// A value computed from other providers (or from nothing): a service, a repository, a
// derived list. Services are held as std::shared_ptr so that == means "the same object".
//
//   extern const Provider<std::shared_ptr<AuthService>> authServiceProvider;   // header
//   const Provider<std::shared_ptr<AuthService>> authServiceProvider{           // .cc
//       "authService", [](Ref&) { return std::make_shared<SignedOutAuthService>(); }};
template <typename T>
class Provider final
    : public BuiltProvider<Provider<T>, std::function<T(Ref&)>, detail::PlainProviderElement<T>> {
  using Base = BuiltProvider<Provider<T>, std::function<T(Ref&)>, detail::PlainProviderElement<T>>;

 public:
  using Value = T;
  using Base::Base;

  Override overrideWithValue(T value) const {
    return this->overrideWith([value = std::move(value)](Ref&) { return value; });
  }
};

}  // namespace kelvara
