#pragma once

#include "app/data/backend/realtime_socket.h"

namespace kelvara {

// Realtime sockets over libsoup's WebSocket client, TLS certificates verified; messages up to
// 16 MiB are taken (a change of a long todo may exceed libsoup's 128 KiB default).
RealtimeSocketFactory soupRealtimeSocketFactory();

}  // namespace kelvara
