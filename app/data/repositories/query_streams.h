#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/base/providers/provider_container.h"
#include "app/base/value_stream.h"
#include "app/data/local/watched_query.h"

namespace kelvara {

// A watched query as a provider's stream; `owner` (the repository that made it) stays alive
// as long as the stream does.
template <typename T, typename Owner>
ValueStream<T> streamOfQuery(std::shared_ptr<Owner> owner, WatchedQuery<T> query) {
  return ValueStream<T>([owner = std::move(owner), query = std::move(query)](StreamObserver<T> observer) {
    return query.listen(observer.onValue, observer.onError);
  });
}

// The user id of the current account state, watched; none while it loads or nobody is
// signed in.
std::optional<std::string> watchSignedInUserId(Ref& ref);

}  // namespace kelvara
