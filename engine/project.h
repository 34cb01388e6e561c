#pragma once

#include <string>
#include <vector>

namespace kelvara::engine {

class View;

// The application library's entry point. It returns once start-up is under way and
// continues on the main loop; it reports a failed start with View::reportStartupFailure.
using EntryPoint = void (*)(View& view);

// What the host hands the engine before the view is created.
struct Project {
  EntryPoint entryPoint = nullptr;
  std::vector<std::string> entrypointArguments;  // the command line after the program name
  std::string initialRoute;                      // empty: the application's default route
};

}  // namespace kelvara::engine
