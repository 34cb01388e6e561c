/*
 * Diagnostics helpers. debugLog writes one line to stderr under a mutex and flushes it.
 * describeException rethrows a stored exception to read its text. runGuarded turns any escaping
 * exception into a logged line.
 */
#include "app/base/log.h"

#include <cstdio>
#include <mutex>

namespace kelvara {

void debugLog(std::string_view message) {
  static std::mutex mutex;  // lines from the database worker and the UI thread stay whole
  std::lock_guard lock(mutex);
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::string describeException(const std::exception_ptr& error) {
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::string describeCurrentException() { return describeException(std::current_exception()); }

void runGuarded(std::string_view context, const std::function<void()>& fn) noexcept {
  try {
    fn();
  } catch (...) {
    // If building or writing the message throws, this inner catch stops it from leaving a noexcept
    // function, which would call std::terminate.
    try {
      debugLog(std::string(context) + ": " + describeCurrentException());
    } catch (...) {
    }
  }
}

}  // namespace kelvara
