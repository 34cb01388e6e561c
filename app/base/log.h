#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace kelvara {

// Diagnostics go to the debug output without levels, as "prefix" + detail.
void debugLog(std::string_view message);

// The text of the exception currently being handled, for diagnostics.
std::string describeCurrentException();
std::string describeException(const std::exception_ptr& error);

// Runs `fn` and logs instead of letting an exception escape into a GLib/GTK callback.
void runGuarded(std::string_view context, const std::function<void()>& fn) noexcept;

}  // namespace kelvara
