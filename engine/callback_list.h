#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/guard.h"

namespace kelvara::engine {

// Ends one listening when destroyed (or on `reset`). App code may keep it beside its
// own subscriptions; it outliving the plugin is harmless.
class Connection {
 public:
  Connection() = default;
  explicit Connection(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
  Connection(Connection&& other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      reset();
      _cancel = std::exchange(other._cancel, {});
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { reset(); }

  void reset() {
    if (auto cancel = std::exchange(_cancel, {})) cancel();
  }
  explicit operator bool() const { return static_cast<bool>(_cancel); }

 private:
  std::function<void()> _cancel;
};

// The listeners of one plugin event, called on the UI thread in the order they were added.
// A listener removed during a delivery is not called; one that throws is logged and the
// others still run, since deliveries come straight from GTK/GLib callbacks.
template <typename... Args>
class CallbackList {
 public:
  using Callback = std::function<void(const Args&...)>;

  explicit CallbackList(std::string context) : _state(std::make_shared<State>()) {
    _state->context = std::move(context);
  }
  CallbackList(const CallbackList&) = delete;
  CallbackList& operator=(const CallbackList&) = delete;

  [[nodiscard]] Connection add(Callback callback) {
    const uint64_t id = _state->nextId++;
    _state->entries.emplace(id, std::make_shared<Callback>(std::move(callback)));
    std::weak_ptr<State> weak = _state;
    return Connection([weak, id] {
      if (auto state = weak.lock()) state->entries.erase(id);
    });
  }

  void emit(const Args&... args) {
    auto state = _state;  // survives a listener that destroys the list's owner
    std::vector<std::pair<uint64_t, std::shared_ptr<Callback>>> snapshot(state->entries.begin(),
                                                                         state->entries.end());
    for (auto& [id, callback] : snapshot) {
      if (!state->entries.count(id)) continue;
      guarded(state->context, [&] { (*callback)(args...); });
    }
  }

  bool empty() const { return _state->entries.empty(); }
  size_t size() const { return _state->entries.size(); }

 private:
  struct State {
    std::string context;
    uint64_t nextId = 1;
    std::map<uint64_t, std::shared_ptr<Callback>> entries;
  };
  std::shared_ptr<State> _state;
};

}  // namespace kelvara::engine
