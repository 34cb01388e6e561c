#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/base/event_stream.h"
#include "app/base/task.h"
#include "app/base/time.h"
#include "app/features/history/leaderboard/leaderboard_values.h"

namespace kelvara {

class BackendClient;

// What the board needs of the backend: who is signed in, and its procedures.
class LeaderboardBackend {
 public:
  virtual ~LeaderboardBackend() = default;
  // The signed-in user's id; none without a session.
  virtual std::optional<std::string> currentUserId() const = 0;
  // Calls `onChange` after every sign-in, sign-out or change of account.
  [[nodiscard]] virtual Subscription watchUser(std::function<void()> onChange) = 0;
  // One procedure with a JSON object of parameters; its reply as JSON. Failures raise.
  virtual Task<nlohmann::json> callProcedure(std::string name, std::string paramsJson) = 0;
};

// The board over the backend client.
std::shared_ptr<LeaderboardBackend> leaderboardBackendOf(std::shared_ptr<BackendClient> client);

// Fetches snapshots and keeps the last one for five minutes, per account: a snapshot of
// another user is never returned. Everything runs on the main loop.
class LeaderboardStore : public std::enable_shared_from_this<LeaderboardStore> {
 public:
  static constexpr Micros kCacheLifetime = std::chrono::minutes(5);

  // `backend` gives none when no backend is configured.
  using BackendSource = std::function<std::shared_ptr<LeaderboardBackend>()>;

  static std::shared_ptr<LeaderboardStore> create(BackendSource backend,
                                                  std::shared_ptr<const Clock> clock);

  // The cached snapshot when fresh and of the signed-in user, else one fetch of the four
  // procedures. Raises LeaderboardUnavailable without a backend or session, and the fetch's
  // error otherwise; a failed fetch leaves the cache as it was.
  Task<LeaderboardSnapshot> load();
  // Empties the cache so that the next load asks the backend.
  void clearCache() { _cached.reset(); }
  const std::optional<LeaderboardSnapshot>& cached() const { return _cached; }
  std::shared_ptr<LeaderboardBackend> backend() const { return _backend(); }

 private:
  LeaderboardStore(BackendSource backend, std::shared_ptr<const Clock> clock)
      : _backend(std::move(backend)), _clock(std::move(clock)) {}

  static Task<LeaderboardSnapshot> loadFor(std::shared_ptr<LeaderboardStore> self);
  static Task<LeaderboardSnapshot> fetch(std::shared_ptr<LeaderboardStore> self,
                                         std::shared_ptr<LeaderboardBackend> backend,
                                         std::string userId);

  BackendSource _backend;
  std::shared_ptr<const Clock> _clock;
  std::optional<LeaderboardSnapshot> _cached;
};

}  // namespace kelvara
