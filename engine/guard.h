#pragma once

#include <string_view>
#include <utility>

namespace kelvara::engine {

// Logs the exception being handled as "Unhandled error in <context>: <what>". This is the
// embedding's handler of uncaught errors: C++ exceptions never unwind through GTK/GLib frames.
void reportUnhandledError(std::string_view context) noexcept;

// Runs `fn` and logs instead of letting an exception escape; every GTK/GLib callback of the
// engine and the plugins goes through it.
template <typename Fn>
void guarded(std::string_view context, Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
  } catch (...) {
    reportUnhandledError(context);
  }
}

}  // namespace kelvara::engine
