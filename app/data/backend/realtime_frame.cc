/*
 * Encodes and decodes realtime frames as five-element JSON arrays [join ref, ref, topic, event,
 * payload], with null for a missing ref, and builds the socket address from the backend address
 * and key.
 */
#include "app/data/backend/realtime_frame.h"

#include <glib.h>

namespace kelvara {

using nlohmann::ordered_json;

namespace {

ordered_json refValue(const std::optional<std::string>& ref) {
  return ref ? ordered_json(*ref) : ordered_json(nullptr);
}

bool readRef(const ordered_json& value, std::optional<std::string>& out) {
  // A null ref leaves `out` empty and is accepted; any ref that is neither null nor a string fails
  // the frame.
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

}  // namespace

std::string encodeRealtimeFrame(const RealtimeFrame& frame) {
  ordered_json array = ordered_json::array(
      {refValue(frame.joinRef), refValue(frame.ref), frame.topic, frame.event, frame.payload});
  return array.dump();
}

std::optional<RealtimeFrame> decodeRealtimeFrame(const std::string& text) {
  auto parsed = ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_array() || parsed.size() != 5) return std::nullopt;
  RealtimeFrame frame;
  if (!readRef(parsed[0], frame.joinRef) || !readRef(parsed[1], frame.ref)) return std::nullopt;
  if (!parsed[2].is_string() || !parsed[3].is_string() || !parsed[4].is_object()) return std::nullopt;
  frame.topic = parsed[2].get<std::string>();
  frame.event = parsed[3].get<std::string>();
  frame.payload = std::move(parsed[4]);
  return frame;
}

std::string realtimeSocketAddress(const std::string& backendUrl, const std::string& anonKey) {
  std::string base = backendUrl;
  if (base.rfind("https://", 0) == 0) {
    base = "wss://" + base.substr(8);
  } else if (base.rfind("http://", 0) == 0) {
    base = "ws://" + base.substr(7);
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  // With no characters allowed unescaped, every reserved character of the key, such as "+", "/" or
  // "=", is percent-encoded.
  char* key = g_uri_escape_string(anonKey.c_str(), nullptr, FALSE);
  std::string address = base + "/realtime/v1/websocket?apikey=" + key + "&vsn=2.0.0";
  g_free(key);
  return address;
}

}  // namespace kelvara
