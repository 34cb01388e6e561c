#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kelvara {

// One message of the realtime socket: the JSON text array [join_ref, ref, topic, event, payload].
// A missing ref is null on the wire.
struct RealtimeFrame {
  std::optional<std::string> joinRef;
  std::optional<std::string> ref;
  std::string topic;
  std::string event;
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
};

std::string encodeRealtimeFrame(const RealtimeFrame& frame);

// None for a text that is not JSON, not a five-element array, or has refs that are neither
// text nor null, a topic or event that is not text, or a payload that is not an object.
std::optional<RealtimeFrame> decodeRealtimeFrame(const std::string& text);

// "ws://host/realtime/v1/websocket?apikey=…&vsn=2.0.0" from the backend's http(s) address.
std::string realtimeSocketAddress(const std::string& backendUrl, const std::string& anonKey);

}  // namespace kelvara
