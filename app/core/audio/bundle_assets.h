#pragma once

#include <string>

namespace kelvara {

// The bundle's data folder (the copied assets): "data" beside the running executable.
// Empty when the executable's location cannot be read.
std::string bundleDataDirectory();

}  // namespace kelvara
