#pragma once

#include <vector>

#include "app/base/completion.h"
#include "app/base/task.h"

namespace kelvara {

// Closed until open() is called once; wait() completes at once when it is open, and
// otherwise from the main loop after it opens. UI thread only.
class ReadyGate {
 public:
  ReadyGate() = default;
  ReadyGate(const ReadyGate&) = delete;
  ReadyGate& operator=(const ReadyGate&) = delete;
  // Waiters still parked resume (their owners check whether they are still wanted).
  ~ReadyGate() { open(); }

  bool isOpen() const { return _open; }

  void open() {
    if (_open) return;
    _open = true;
    for (auto& waiter : std::exchange(_waiters, {})) waiter.setValue();
  }

  Task<void> wait() {
    if (_open) co_return;
    Completion<void> opened;
    _waiters.push_back(opened);
    co_await opened;
  }

 private:
  bool _open = false;
  std::vector<Completion<void>> _waiters;
};

}  // namespace kelvara
