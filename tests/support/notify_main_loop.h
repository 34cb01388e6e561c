#pragma once

#include <chrono>
#include <functional>

namespace kelvara::testing {

// Iterates the default main context until `done` holds or `limit` passes (a guard against a
// hanging test, not a measurement). Returns `done()`.
bool spinUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace kelvara::testing
