#pragma once

#include <cstdint>
#include <span>

namespace kelvara {

class Connection;

// What every step may consult: the version the file had when the chain started, and the
// current time as whole Unix seconds, taken once for the whole chain.
struct UpgradeContext {
  int fromVersion;
  int64_t nowSeconds;
};

// One step of the chain: it turns the layout of `version - 1` into that of `version`.
// A step runs when the file's version is below its own (there is no step to version 9).
struct UpgradeStep {
  int version;
  void (*run)(Connection& connection, const UpgradeContext& context);
};

// Every step in the order it runs.
std::span<const UpgradeStep> upgradeSteps();

}  // namespace kelvara
