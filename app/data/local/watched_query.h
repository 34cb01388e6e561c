#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/base/event_stream.h"
#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/base/task.h"
#include "app/data/local/app_database.h"

namespace kelvara {

// A query whose result is delivered when listened to and again after every committed
// write to one of its tables through the same database. Results arrive on the main loop;
// writes that come while a load runs lead to one more load after it (so the last result
// is always fresh). Each listen() is its own subscription; ending it stops the deliveries.
template <typename T>
class WatchedQuery {
 public:
  using Load = std::function<T(Connection&)>;
  using OnData = std::function<void(T)>;  // takes the result over
  using OnError = std::function<void(std::exception_ptr)>;

  WatchedQuery(AppDatabase& db, std::vector<std::string> tables, Load load)
      : _db(&db), _tables(std::move(tables)), _load(std::move(load)) {}

  // A failed load goes to `onError` (or the log); later writes load again.
  [[nodiscard]] Subscription listen(OnData onData, OnError onError = {}) const {
    auto state = std::make_shared<State>();
    state->db = _db;
    state->alive = _db->lifetime();
    state->tables = _tables;
    state->load = _load;
    state->onData = std::move(onData);
    state->onError = std::move(onError);
    std::weak_ptr<State> weak = state;
    state->changes = _db->onTablesChanged([weak](const TableSet& changed) {
      auto s = weak.lock();
      if (!s) return;
      for (const auto& table : s->tables) {
        if (changed.count(table)) {
          request(s);
          return;
        }
      }
    });
    // The first load starts from the main loop, so nothing is delivered inside listen().
    postToMainLoop(
        [weak] {
          if (auto s = weak.lock()) request(s);
        },
        PostPriority::normal);
    return Subscription([state] {
      state->active = false;
      state->changes.reset();
    });
  }

 private:
  struct State {
    AppDatabase* db = nullptr;
    std::weak_ptr<void> alive;
    std::vector<std::string> tables;
    Load load;
    OnData onData;
    OnError onError;
    Subscription changes;
    bool active = true;
    bool loading = false;
    bool again = false;
  };

  static void request(const std::shared_ptr<State>& state) {
    if (!state->active) return;
    if (state->loading) {
      state->again = true;
      return;
    }
    state->loading = true;
    detach(loadLoop(state), "watched query");
  }

  static Task<void> loadLoop(std::shared_ptr<State> state) {
    do {
      state->again = false;
      if (state->alive.expired() || state->db->isClosed()) break;
      try {
        T result = co_await state->db->run(state->load);
        if (state->active) runGuarded("watched query listener", [&] { state->onData(std::move(result)); });
      } catch (...) {
        auto error = std::current_exception();
        if (state->active) {
          if (state->onError) {
            runGuarded("watched query error listener", [&] { state->onError(error); });
          } else {
            debugLog("watched query: " + describeException(error));
          }
        }
      }
    } while (state->again && state->active);
    state->loading = false;
  }

  AppDatabase* _db;
  std::vector<std::string> _tables;
  Load _load;
};

}  // namespace kelvara
