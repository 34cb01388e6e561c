/*
 * Keeps one realtime socket open for the subscribed channels and routes its frames to them. A
 * channel made by channel() collects row-change bindings, then subscribe() hands it to the client,
 * which opens the socket through the factory if none is open; on open a heartbeat timer starts and
 * each held channel is sent a join listing its bindings. The join reply, matched by the channel's
 * join ref, assigns server ids to the bindings by position, and change frames reach listeners by
 * those ids. The client writes the channels' private join state directly, and refused joins and
 * lost sockets retry on their own back-off timers.
 */
#include "app/data/backend/realtime_client.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/base/log.h"
#include "app/data/backend/realtime_frame.h"

namespace kelvara {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr char kTopicPrefix[] = "realtime:";
constexpr char kPhoenixTopic[] = "phoenix";

}  // namespace

// ---- channel ----

RealtimeChannel::RealtimeChannel(std::weak_ptr<RealtimeClient> client, std::string topic)
    : _client(std::move(client)), _topic(std::move(topic)) {}

void RealtimeChannel::onPostgresChanges(std::string event, std::string schema, std::string table,
                                        ChangeListener listener) {
  _bindings.push_back(
      Binding{std::move(event), std::move(schema), std::move(table), std::move(listener), std::nullopt});
}

void RealtimeChannel::subscribe(StatusCallback status) {
  // Only an idle channel subscribes; a second call, or one after unsubscribe(), does nothing.
  if (_state != State::idle) return;
  _status = std::move(status);
  _state = State::joining;
  if (auto client = _client.lock()) client->add(shared_from_this());
}

void RealtimeChannel::unsubscribe() {
  if (_state == State::left) return;
  // An idle channel was never handed to the client, so it has nothing to leave and reports
  // nothing.
  const bool wasHeld = _state != State::idle;
  _state = State::left;
  _rejoin.cancel();
  if (!wasHeld) return;
  if (auto client = _client.lock()) client->remove(shared_from_this());
  report(RealtimeChannelStatus::closed);
}

void RealtimeChannel::report(RealtimeChannelStatus status) {
  if (auto callback = _status) runGuarded("Realtime channel status", [&] { callback(status); });
}

// ---- client ----

std::shared_ptr<RealtimeClient> RealtimeClient::create(RealtimeClientConfig config, Scheduler& scheduler,
                                                       TokenSource token, RealtimeSocketFactory factory) {
  return std::shared_ptr<RealtimeClient>(
      new RealtimeClient(std::move(config), scheduler, std::move(token), std::move(factory)));
}

RealtimeClient::RealtimeClient(RealtimeClientConfig config, Scheduler& scheduler, TokenSource token,
                               RealtimeSocketFactory factory)
    : _config(std::move(config)), _scheduler(scheduler), _token(std::move(token)), _factory(std::move(factory)) {}

RealtimeClient::~RealtimeClient() {
  if (_socket) _socket->close();
}

Micros RealtimeClient::retryDelay(int attempt) {
  static constexpr int kSeconds[] = {1, 2, 5, 10};
  // Example: attempts 0, 1 and 2 wait 1, 2 and 5 s; attempt 3 and every later one waits 10 s, and
  // a negative attempt is clamped to 1 s.
  return std::chrono::seconds(kSeconds[std::clamp(attempt, 0, 3)]);
}

std::shared_ptr<RealtimeChannel> RealtimeClient::channel(const std::string& name) {
  return std::shared_ptr<RealtimeChannel>(new RealtimeChannel(weak_from_this(), kTopicPrefix + name));
}

size_t RealtimeClient::joinedChannelCount() const {
  return static_cast<size_t>(std::count_if(_channels.begin(), _channels.end(),
                                           [](const auto& channel) { return channel->joined(); }));
}

// One counter for join, message and heartbeat refs: "1", "2", ..., never repeated within a client.
std::string RealtimeClient::nextRef() { return std::to_string(++_refCounter); }

void RealtimeClient::send(const RealtimeFrame& frame) {
  // Frames are dropped while the socket is not open; joins are sent again from onOpened.
  if (_socket && _connected) _socket->sendText(encodeRealtimeFrame(frame));
}

void RealtimeClient::add(const std::shared_ptr<RealtimeChannel>& channel) {
  _channels.push_back(channel);
  // Connected: join at once. Socket still opening: onOpened will join it. Reconnect pending: that
  // attempt connects.
  if (_connected) {
    join(channel);
  } else if (!_socket && !_reconnect.active()) {
    connect();
  }
}

void RealtimeClient::remove(const std::shared_ptr<RealtimeChannel>& channel) {
  // A leave is only sent for a join made on the current socket; an empty join ref means no join is
  // out.
  if (_connected && !channel->_joinRef.empty()) {
    send(RealtimeFrame{channel->_joinRef, nextRef(), channel->_topic, "phx_leave", ordered_json::object()});
  }
  std::erase(_channels, channel);
  if (!_channels.empty()) return;
  // The last channel left: no socket until the next one.
  _reconnect.cancel();
  _failedConnects = 0;
  dropSocket();
}

void RealtimeClient::connect() {
  std::weak_ptr<RealtimeClient> weak = weak_from_this();
  RealtimeSocket::Handlers handlers;
  handlers.opened = [weak] {
    if (auto self = weak.lock()) self->onOpened();
  };
  handlers.text = [weak](const std::string& text) {
    if (auto self = weak.lock()) self->onText(text);
  };
  handlers.closed = [weak] {
    if (auto self = weak.lock()) self->onClosed();
  };
  _socket = _factory(_config.address, std::move(handlers));
}

void RealtimeClient::onOpened() {
  _connected = true;
  _failedConnects = 0;
  _pendingHeartbeat.reset();
  std::weak_ptr<RealtimeClient> weak = weak_from_this();
  _heartbeat = _scheduler.every(_config.heartbeatInterval, [weak] {
    if (auto self = weak.lock()) self->beat();
  });
  for (auto channel : std::vector(_channels)) join(channel);
}

void RealtimeClient::beat() {
  // The previous beat's reply has not come by this beat: with the 25 s default, a heartbeat sent
  // at 25 s must be answered before the beat at 50 s.
  if (_pendingHeartbeat) {
    debugLog("Realtime heartbeat unanswered: reconnecting");
    dropSocket();
    scheduleReconnect();
    return;
  }
  _pendingHeartbeat = nextRef();
  send(RealtimeFrame{std::nullopt, _pendingHeartbeat, kPhoenixTopic, "heartbeat", ordered_json::object()});
}

void RealtimeClient::onClosed() {
  debugLog("Realtime socket closed");
  dropSocket();
  scheduleReconnect();
}

// Forgets the socket; every held channel waits for the next one.
void RealtimeClient::dropSocket() {
  _heartbeat.cancel();
  _pendingHeartbeat.reset();
  _connected = false;
  // The socket is taken out of `_socket` before close(), so `_socket` is already null while
  // close() runs.
  if (auto socket = std::move(_socket)) socket->close();
  for (auto& channel : _channels) {
    channel->_rejoin.cancel();
    // A cleared join ref keeps replies and closes meant for the old socket's joins from matching,
    // and stops remove() sending a leave.
    channel->_joinRef.clear();
    channel->_state = RealtimeChannel::State::joining;
  }
}

void RealtimeClient::scheduleReconnect() {
  if (_channels.empty() || _reconnect.active()) return;
  // The count grows with each scheduled attempt until onOpened, or the last channel leaving,
  // resets it.
  const Micros delay = retryDelay(_failedConnects++);
  std::weak_ptr<RealtimeClient> weak = weak_from_this();
  _reconnect = _scheduler.after(delay, [weak] {
    auto self = weak.lock();
    if (!self || self->_socket || self->_channels.empty()) return;
    self->connect();
  });
}

void RealtimeClient::join(const std::shared_ptr<RealtimeChannel>& channel) {
  ordered_json bindings = ordered_json::array();
  for (auto& binding : channel->_bindings) {
    // Ids of an earlier join are cleared, so no change is delivered until this join's reply
    // assigns new ones.
    binding.serverId.reset();
    bindings.push_back({{"event", binding.event}, {"schema", binding.schema}, {"table", binding.table}});
  }
  ordered_json payload = {
      {"config",
       {{"broadcast", {{"ack", false}, {"self", false}}},
        {"presence", {{"key", ""}, {"enabled", false}}},
        {"postgres_changes", std::move(bindings)},
        {"private", false}}},
      {"access_token", _token ? _token() : std::string()}};
  // The join ref doubles as the frame's ref, so the server's reply carries it back as `ref`, which
  // onText compares with `_joinRef`.
  channel->_joinRef = nextRef();
  channel->_state = RealtimeChannel::State::joining;
  send(RealtimeFrame{channel->_joinRef, channel->_joinRef, channel->_topic, "phx_join", std::move(payload)});
}

void RealtimeClient::joinFailed(const std::shared_ptr<RealtimeChannel>& channel) {
  channel->_state = RealtimeChannel::State::joining;
  channel->_joinRef.clear();
  channel->report(RealtimeChannelStatus::channelError);
  // Each channel keeps its own failure count, so one refused channel does not slow the others'
  // rejoins.
  const Micros delay = retryDelay(channel->_failedJoins++);
  std::weak_ptr<RealtimeClient> weakClient = weak_from_this();
  std::weak_ptr<RealtimeChannel> weakChannel = channel;
  channel->_rejoin = _scheduler.after(delay, [weakClient, weakChannel] {
    auto self = weakClient.lock();
    auto held = weakChannel.lock();
    // A left channel is no longer joining and is skipped; with the socket down, onOpened joins the
    // channel on the next socket instead.
    if (!self || !held || held->_state != RealtimeChannel::State::joining || !self->_connected) return;
    self->join(held);
  });
}

void RealtimeClient::accessTokenChanged() {
  if (!_connected) return;
  const std::string token = _token ? _token() : std::string();
  for (const auto& channel : _channels) {
    if (channel->_state != RealtimeChannel::State::joined) continue;
    send(RealtimeFrame{channel->_joinRef, nextRef(), channel->_topic, "access_token",
                       ordered_json{{"access_token", token}}});
  }
}

void RealtimeClient::onText(const std::string& text) {
  const auto frame = decodeRealtimeFrame(text);
  if (!frame) {
    debugLog("Realtime: dropped a message that is not a frame");
    return;
  }
  if (frame->topic == kPhoenixTopic) {
    // The heartbeat is answered only by a reply with its exact ref; clearing it lets the next beat
    // send a new one.
    if (frame->event == "phx_reply" && frame->ref && frame->ref == _pendingHeartbeat) {
      _pendingHeartbeat.reset();
    } else if (frame->event == "phx_reply") {
      debugLog("Realtime: dropped a reply for an unknown ref");
    }
    return;
  }
  const auto found = std::find_if(_channels.begin(), _channels.end(),
                                  [&](const auto& channel) { return channel->_topic == frame->topic; });
  if (found == _channels.end()) {
    debugLog("Realtime: dropped a message for a channel not held");
    return;
  }
  const std::shared_ptr<RealtimeChannel> channel = *found;
  if (frame->event == "phx_reply") {
    // A join reply counts only while joining and only for the current join ref; replies to an
    // earlier join of this channel fall through.
    if (channel->_state == RealtimeChannel::State::joining && frame->ref == channel->_joinRef &&
        !channel->_joinRef.empty()) {
      onJoinReply(channel, *frame);
    } else if (frame->ref && frame->ref == channel->_joinRef) {
      // An answer to a token update or the like: nothing to do.
    } else {
      debugLog("Realtime: dropped a reply for an unknown ref");
    }
  } else if (frame->event == "postgres_changes") {
    if (channel->_state == RealtimeChannel::State::joined) onChange(channel, *frame);
  } else if (frame->event == "phx_close" || frame->event == "phx_error") {
    // The server ended this join (an expired token, say): join again after the back-off.
    if (frame->joinRef && *frame->joinRef == channel->_joinRef) joinFailed(channel);
  }
  // `system` messages and other events are of no use here.
}

void RealtimeClient::onJoinReply(const std::shared_ptr<RealtimeChannel>& channel, const RealtimeFrame& frame) {
  const auto& payload = frame.payload;
  const bool ok = payload.contains("status") && payload["status"] == "ok";
  const ordered_json* answered = nullptr;
  if (ok && payload.contains("response") && payload["response"].is_object()) {
    const auto& response = payload["response"];
    if (response.contains("postgres_changes")) answered = &response["postgres_changes"];
  }
  // Ids go to the bindings by position; any disagreement is a failed join.
  bool matches = false;
  if (answered == nullptr) {
    // A reply without a postgres_changes list is accepted only for a channel with no bindings.
    matches = ok && channel->_bindings.empty();
  } else if (answered->is_array() && answered->size() == channel->_bindings.size()) {
    matches = true;
    for (size_t i = 0; i < channel->_bindings.size() && matches; ++i) {
      const auto& entry = (*answered)[i];
      const auto& binding = channel->_bindings[i];
      // Example: bindings (INSERT, public, notes) and (*, public, tags) match [{id 11, INSERT,
      // public, notes}, {id 12, *, public, tags}] and take ids 11 and 12; a missing field reads as
      // "" and fails against a non-empty binding.
      matches = entry.is_object() && entry.contains("id") && entry["id"].is_number_integer() &&
                entry.value("event", "") == binding.event && entry.value("schema", "") == binding.schema &&
                entry.value("table", "") == binding.table;
    }
  }
  if (!ok || !matches) {
    debugLog(ok ? "Realtime: join reply does not match the bindings" : "Realtime: join refused");
    joinFailed(channel);
    return;
  }
  for (size_t i = 0; i < channel->_bindings.size(); ++i) {
    // `answered` is non-null here whenever there are bindings, since an absent list is accepted
    // only with none.
    channel->_bindings[i].serverId = (*answered)[i]["id"].get<int64_t>();
  }
  channel->_state = RealtimeChannel::State::joined;
  channel->_failedJoins = 0;
  channel->report(RealtimeChannelStatus::subscribed);
}

void RealtimeClient::onChange(const std::shared_ptr<RealtimeChannel>& channel, const RealtimeFrame& frame) {
  const auto& payload = frame.payload;
  if (!payload.contains("ids") || !payload["ids"].is_array() || !payload.contains("data") ||
      !payload["data"].is_object()) {
    debugLog("Realtime: dropped a change without ids or data");
    return;
  }
  json record = json::object();
  const auto& data = payload["data"];
  // A change whose data has no record object, a delete for one, reaches listeners as an empty
  // object.
  if (data.contains("record") && data["record"].is_object()) record = json(data["record"]);
  bool delivered = false;
  // Every integer id is matched against every binding: ids [11, 12] call both listeners with the
  // same record, and a binding is called once per id that names it. Ids that are not integers are
  // skipped.
  for (const auto& id : payload["ids"]) {
    if (!id.is_number_integer()) continue;
    for (const auto& binding : channel->_bindings) {
      if (binding.serverId != id.get<int64_t>() || !binding.listener) continue;
      delivered = true;
      const auto listener = binding.listener;
      runGuarded("Realtime change", [&] { listener(record); });
    }
  }
  if (!delivered) debugLog("Realtime: dropped a change for unknown ids");
}

}  // namespace kelvara
