/*
 * Fetches the board from four backend procedures and keeps the last result of one user for five
 * minutes. ClientLeaderboardBackend adapts BackendClient to LeaderboardBackend. load first checks
 * for a backend and a session, then serves the cache when it belongs to the same user and is young
 * enough. Otherwise fetch starts all four procedures at once, waits for all of them, decodes them
 * together and stores the snapshot. loadFor and fetch are static and hold the store by shared_ptr,
 * so the store lives through every suspension.
 */
#include "app/features/history/leaderboard/leaderboard_store.h"

#include <array>
#include <exception>

#include <nlohmann/json.hpp>

#include "app/base/completion.h"
#include "app/base/log.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/rest_request.h"
#include "app/features/history/leaderboard/leaderboard_decode.h"

namespace kelvara {
namespace {

using nlohmann::json;

// The index is the reply's slot: fetch passes bodies 0 to 3 as top, meta, distribution and
// countries, so this order must match LeaderboardReplies.
constexpr std::array<const char*, 4> kProcedures = {"leaderboard_top", "leaderboard_meta",
                                                    "pomodoro_distribution", "top_countries"};

class ClientLeaderboardBackend final : public LeaderboardBackend {
 public:
  explicit ClientLeaderboardBackend(std::shared_ptr<BackendClient> client)
      : _client(std::move(client)) {}

  std::optional<std::string> currentUserId() const override {
    auto user = _client->currentUser();
    if (!_client->hasSession() || !user) return std::nullopt;
    return user->id;
  }

  Subscription watchUser(std::function<void()> onChange) override {
    return _client->authEvents().listen(
        [onChange = std::move(onChange)](const AuthEvent&) { onChange(); });
  }

  Task<json> callProcedure(std::string name, std::string paramsJson) override {
    return call(_client, std::move(name), std::move(paramsJson));
  }

 private:
  // Static, with the client taken by value, so the coroutine frame holds its own reference and
  // does not depend on the backend object while the request is pending.
  static Task<json> call(std::shared_ptr<BackendClient> client, std::string name,
                         std::string paramsJson) {
    co_return co_await client->sendJson(rpcRequest(name, std::move(paramsJson)));
  }

  std::shared_ptr<BackendClient> _client;
};

// Starts one procedure now and hands its reply (or failure) to `done`.
Task<void> runProcedure(std::shared_ptr<LeaderboardBackend> backend, std::string name,
                        std::string paramsJson, Completion<json> done) {
  try {
    done.setValue(co_await backend->callProcedure(std::move(name), std::move(paramsJson)));
  } catch (...) {
    // The failure goes into the completion instead of out of the detached task; fetch raises it
    // again where it awaits that completion.
    done.setError(std::current_exception());
  }
}

}  // namespace

std::shared_ptr<LeaderboardBackend> leaderboardBackendOf(std::shared_ptr<BackendClient> client) {
  if (!client) return nullptr;
  return std::make_shared<ClientLeaderboardBackend>(std::move(client));
}

std::shared_ptr<LeaderboardStore> LeaderboardStore::create(BackendSource backend,
                                                           std::shared_ptr<const Clock> clock) {
  return std::shared_ptr<LeaderboardStore>(new LeaderboardStore(std::move(backend), std::move(clock)));
}

Task<LeaderboardSnapshot> LeaderboardStore::load() { return loadFor(shared_from_this()); }

Task<LeaderboardSnapshot> LeaderboardStore::loadFor(std::shared_ptr<LeaderboardStore> self) {
  auto backend = self->_backend();
  if (!backend) {
    debugLog("[lb] supabase client is null — not configured");
    throw LeaderboardUnavailable("not_configured");
  }
  auto userId = backend->currentUserId();
  if (!userId) {
    debugLog("[lb] no signed-in user");
    throw LeaderboardUnavailable("not_signed_in");
  }
  // The age test is strict: a same-user snapshot 299 s old is returned, while one 300 s old is
  // fetched again.
  if (self->_cached && self->_cached->userId == *userId) {
    const Micros age = self->_clock->now() - self->_cached->fetchedAt;
    if (age < kCacheLifetime) {
      debugLog("[lb] returning cached snapshot, age=" +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(age).count()) + "s");
      co_return *self->_cached;
    }
  }
  co_return co_await fetch(self, std::move(backend), std::move(*userId));
}

Task<LeaderboardSnapshot> LeaderboardStore::fetch(std::shared_ptr<LeaderboardStore> self,
                                                  std::shared_ptr<LeaderboardBackend> backend,
                                                  std::string userId) {
  const int offset = leaderboardTzOffsetMinutes(self->_clock->now());
  debugLog("[lb] calling 4 RPCs tz=" + std::to_string(offset) + " user=" + userId);
  // All four procedures get the same body, for example {"tz_offset_minutes":330} for a zone five
  // and a half hours ahead of UTC.
  const std::string params = json{{"tz_offset_minutes", offset}}.dump();
  try {
    std::array<Completion<json>, 4> replies;
    for (size_t i = 0; i < kProcedures.size(); ++i) {
      detach(runProcedure(backend, kProcedures[i], params, replies[i]), "[lb] procedure");
    }
    // Every procedure answers before the first failure is raised.
    std::array<json, 4> bodies;
    std::exception_ptr firstError;
    for (size_t i = 0; i < replies.size(); ++i) {
      try {
        bodies[i] = co_await replies[i];
      } catch (...) {
        if (!firstError) firstError = std::current_exception();
      }
    }
    if (firstError) std::rethrow_exception(firstError);
    auto snapshot = groupLeaderboardReplies({bodies[0], bodies[1], bodies[2], bodies[3]},
                                            self->_clock->now(), userId);
    debugLog("[lb] grouped: " + describeLeaderboardGrouping(snapshot));
    // The cache changes only here, after every reply has arrived and decoded; any earlier throw
    // leaves the previous snapshot in place.
    self->_cached = snapshot;
    co_return snapshot;
  } catch (...) {
    debugLog("[lb] RPC failed: " + describeCurrentException());
    throw;
  }
}

}  // namespace kelvara
