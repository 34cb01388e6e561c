#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kelvara {

// One thread that runs jobs in the order they were posted.
class DatabaseWorker {
 public:
  DatabaseWorker();
  DatabaseWorker(const DatabaseWorker&) = delete;
  DatabaseWorker& operator=(const DatabaseWorker&) = delete;
  ~DatabaseWorker();

  void post(std::function<void()> job);
  // Runs every job already posted, then ends the thread and waits for it.
  void stopAndJoin();
  // The same, but when the jobs are not done within `limit`, calls `onOverrun` once (from
  // this thread) and then waits for the thread to end.
  void stopAndJoinWithin(std::chrono::milliseconds limit, const std::function<void()>& onOverrun);
  bool isCurrentThread() const;

 private:
  void loop();

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::function<void()>> _jobs;
  bool _stopping = false;
  bool _finished = false;  // the loop has ended
  std::condition_variable _ended;
  std::thread _thread;
};

}  // namespace kelvara
