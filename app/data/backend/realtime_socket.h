#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kelvara {

// One WebSocket of the realtime feed, connecting from the moment it is made. Its handlers run on
// the main loop: `opened` once connected, `text` for each text message, `closed` once when the
// connection ends or could not be made. Nothing is called after close() or destruction.
class RealtimeSocket {
 public:
  struct Handlers {
    std::function<void()> opened;
    std::function<void(const std::string&)> text;
    std::function<void()> closed;
  };

  virtual ~RealtimeSocket() = default;
  virtual void sendText(const std::string& text) = 0;
  // Closes with a normal closing handshake, after what was sent before.
  virtual void close() = 0;
};

// Opens a socket to `address` (it carries the publishable key: never log it).
using RealtimeSocketFactory =
    std::function<std::unique_ptr<RealtimeSocket>(const std::string& address, RealtimeSocket::Handlers)>;

}  // namespace kelvara
