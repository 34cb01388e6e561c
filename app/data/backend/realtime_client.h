#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/base/scheduler.h"
#include "app/base/time.h"
#include "app/data/backend/realtime_socket.h"

namespace kelvara {

class RealtimeClient;
struct RealtimeFrame;

enum class RealtimeChannelStatus { subscribed, channelError, closed };

// One channel of the realtime socket: row-change listeners registered before subscribe(), then
// joined (and rejoined after every reconnect) until unsubscribe().
class RealtimeChannel : public std::enable_shared_from_this<RealtimeChannel> {
 public:
  // The change's new record: an empty object for a delete.
  using ChangeListener = std::function<void(const nlohmann::json& record)>;
  using StatusCallback = std::function<void(RealtimeChannelStatus)>;

  RealtimeChannel(const RealtimeChannel&) = delete;
  RealtimeChannel& operator=(const RealtimeChannel&) = delete;

  const std::string& topic() const { return _topic; }
  bool joined() const { return _state == State::joined; }

  void onPostgresChanges(std::string event, std::string schema, std::string table,
                         ChangeListener listener);
  void subscribe(StatusCallback status = {});
  // Leaves the channel; the socket closes after the last channel left.
  void unsubscribe();

 private:
  friend class RealtimeClient;
  enum class State { idle, joining, joined, left };
  struct Binding {
    std::string event;
    std::string schema;
    std::string table;
    ChangeListener listener;
    std::optional<int64_t> serverId;
  };

  RealtimeChannel(std::weak_ptr<RealtimeClient> client, std::string topic);
  void report(RealtimeChannelStatus status);

  std::weak_ptr<RealtimeClient> _client;
  std::string _topic;
  std::vector<Binding> _bindings;
  StatusCallback _status;
  State _state = State::idle;
  std::string _joinRef;
  int _failedJoins = 0;
  TimerHandle _rejoin;
};

struct RealtimeClientConfig {
  std::string address;  // from realtimeSocketAddress: carries the key, never logged
  Micros heartbeatInterval = std::chrono::seconds(25);
};

// The realtime socket of one backend client: opened with the first subscribed channel and closed
// after the last one leaves; a heartbeat on the "phoenix" topic whose reply is missing by the
// next beat ends the socket; a closed or failed socket reconnects after 1, 2, 5, then every 10 s,
// and every held channel rejoins with a new join ref and the current token.
class RealtimeClient : public std::enable_shared_from_this<RealtimeClient> {
 public:
  // The user's current access token (the key when nobody is signed in).
  using TokenSource = std::function<std::string()>;

  static std::shared_ptr<RealtimeClient> create(RealtimeClientConfig config, Scheduler& scheduler,
                                                TokenSource token, RealtimeSocketFactory factory);
  RealtimeClient(const RealtimeClient&) = delete;
  RealtimeClient& operator=(const RealtimeClient&) = delete;
  ~RealtimeClient();

  // A new channel "realtime:" + name, not yet subscribed.
  std::shared_ptr<RealtimeChannel> channel(const std::string& name);
  // Tells each joined channel the token now in use.
  void accessTokenChanged();

  bool connected() const { return _connected; }
  size_t channelCount() const { return _channels.size(); }
  size_t joinedChannelCount() const;

  // The delay before the `attempt`-th (0-based) reconnect or rejoin.
  static Micros retryDelay(int attempt);

 private:
  friend class RealtimeChannel;
  RealtimeClient(RealtimeClientConfig config, Scheduler& scheduler, TokenSource token,
                 RealtimeSocketFactory factory);

  void add(const std::shared_ptr<RealtimeChannel>& channel);
  void remove(const std::shared_ptr<RealtimeChannel>& channel);
  void connect();
  void onOpened();
  void onText(const std::string& text);
  void onClosed();
  void dropSocket();
  void scheduleReconnect();
  void beat();
  void join(const std::shared_ptr<RealtimeChannel>& channel);
  void joinFailed(const std::shared_ptr<RealtimeChannel>& channel);
  void onJoinReply(const std::shared_ptr<RealtimeChannel>& channel, const RealtimeFrame& frame);
  void onChange(const std::shared_ptr<RealtimeChannel>& channel, const RealtimeFrame& frame);
  void send(const RealtimeFrame& frame);
  std::string nextRef();

  RealtimeClientConfig _config;
  Scheduler& _scheduler;
  TokenSource _token;
  RealtimeSocketFactory _factory;
  std::unique_ptr<RealtimeSocket> _socket;
  bool _connected = false;
  uint64_t _refCounter = 0;
  std::optional<std::string> _pendingHeartbeat;
  int _failedConnects = 0;
  TimerHandle _heartbeat;
  TimerHandle _reconnect;
  std::vector<std::shared_ptr<RealtimeChannel>> _channels;
};

}  // namespace kelvara
