/*
 * Writes the exception being handled as one stderr line, rethrowing it to recover a
 * std::exception's message.
 */
#include "engine/guard.h"

#include <cstdio>
#include <exception>
#include <string>

namespace kelvara::engine {

void reportUnhandledError(std::string_view context) noexcept {
  std::string what = "unknown error";
  try {
    // The bare rethrow needs an active exception, so this is called only from inside a catch
    // block; other thrown types keep "unknown error".
    throw;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "Unhandled error in %.*s: %s\n", static_cast<int>(context.size()), context.data(),
               what.c_str());
  std::fflush(stderr);
}

}  // namespace kelvara::engine
