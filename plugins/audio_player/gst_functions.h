#pragma once

namespace kelvara::engine {
class LazyLibrary;
}

namespace kelvara::plugins {

// The sound library, opened by the first player rather than at start-up (see gst_functions.cc).
engine::LazyLibrary& gstreamerLibrary();

}  // namespace kelvara::plugins
