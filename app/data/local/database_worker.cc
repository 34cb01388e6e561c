/*
 * Runs posted jobs one at a time, in posting order, on one owned thread that pulls from a
 * mutex-guarded deque. Stopping drains the queue before the thread ends, and a thread-local
 * pointer lets code ask whether it is running on this worker.
 */
#include "app/data/local/database_worker.h"

#include "app/base/log.h"

namespace kelvara {
namespace {
thread_local const DatabaseWorker* tCurrentWorker = nullptr;
}  // namespace

DatabaseWorker::DatabaseWorker() : _thread([this] { loop(); }) {}

DatabaseWorker::~DatabaseWorker() { stopAndJoin(); }

void DatabaseWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
  }
  _wake.notify_one();
}

void DatabaseWorker::stopAndJoin() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_one();
  if (_thread.joinable()) _thread.join();
}

void DatabaseWorker::stopAndJoinWithin(std::chrono::milliseconds limit, const std::function<void()>& onOverrun) {
  {
    std::unique_lock lock(_mutex);
    _stopping = true;
    _wake.notify_one();
    // wait_for releases the mutex while it waits, so the loop can drain the queue and set
    // _finished. The lock is dropped before onOverrun so that the callback can take the mutex
    // itself.
    if (!_ended.wait_for(lock, limit, [this] { return _finished; })) {
      lock.unlock();
      onOverrun();
    }
  }
  if (_thread.joinable()) _thread.join();
}

bool DatabaseWorker::isCurrentThread() const { return tCurrentWorker == this; }

void DatabaseWorker::loop() {
  // Set on the worker thread itself, so isCurrentThread is true only for code running inside one
  // of this worker's jobs.
  tCurrentWorker = this;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      if (_jobs.empty()) break;  // stopping, and everything posted has run
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    runGuarded("database worker", job);
  }
  tCurrentWorker = nullptr;
  {
    std::lock_guard lock(_mutex);
    _finished = true;
  }
  _ended.notify_all();
}

}  // namespace kelvara
