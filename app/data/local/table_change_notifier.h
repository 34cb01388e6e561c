#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "app/base/event_stream.h"
#include "app/data/local/sqlite_connection.h"

namespace kelvara {

// Tells listeners on the UI thread which tables committed writes changed. The worker posts
// through the default GLib main context, so listeners never run inside the write.
class TableChangeNotifier : public std::enable_shared_from_this<TableChangeNotifier> {
 public:
  // UI thread.
  [[nodiscard]] Subscription listen(std::function<void(const TableSet&)> listener) {
    return _changes.listen(std::move(listener));
  }
  // Any thread: queues one delivery on the main loop.
  void post(TableSet tables);
  // UI thread: nothing is delivered any more (the database was closed).
  void stop() { _stopped = true; }

 private:
  EventStream<TableSet> _changes;
  std::atomic<bool> _stopped{false};
};

}  // namespace kelvara
