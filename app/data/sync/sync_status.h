#pragma once

#include <optional>
#include <string>

namespace kelvara {

// The outcome of a synchronisation run: whether a backend is in use, how many rows of each
// kind still wait for upload, and a one-line text for the debug output.
struct SyncStatus {
  bool enabled = false;
  int pendingTasks = 0;
  int pendingSessions = 0;
  int pendingAttributions = 0;
  std::optional<std::string> message;

  bool operator==(const SyncStatus&) const = default;
};

}  // namespace kelvara
