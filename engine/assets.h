#pragma once

#include <string>

namespace kelvara::engine {

// The program's assets folder: "data" beside the running executable, or the folder named
// by KELVARA_ASSETS_DIR for programs that run outside the bundle (tests, tools).
std::string assetsDirectory();

}  // namespace kelvara::engine
