#pragma once

#include <memory>
#include <utility>

namespace kelvara {

// Base of an object whose coroutines run on after an await while it is owned by a shared
// pointer it cannot see (a provider's holder that also keeps what it was built on). Each of
// its coroutines starts with
//   const auto alive = keepAlive();
// so the object, and what its owner keeps with it, stays until the coroutine ends even when
// the caller dropped its reference (detach(repo->complete(id))) and the container is gone.
// An object nobody adopted (on a test's stack) gets an empty handle: its owner outlives it.
class SharedLifetime {
 public:
  // Called once by whoever puts the object under a shared pointer.
  void adoptOwner(std::weak_ptr<const void> owner) { _owner = std::move(owner); }
  std::shared_ptr<const void> keepAlive() const { return _owner.lock(); }

 protected:
  SharedLifetime() = default;
  ~SharedLifetime() = default;

 private:
  std::weak_ptr<const void> _owner;
};

}  // namespace kelvara
