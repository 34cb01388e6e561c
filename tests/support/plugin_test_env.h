#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"

namespace kelvara::testing {

// Iterates the default GLib main context until `done` holds or `limit` has passed, and
// gives `done`'s last answer. Tests assert on the answer, never on the time taken.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs what is already queued on the default main context, without waiting.
void drainPending();

// Initialises GTK once per process (under Xvfb in the test runs).
void ensureGtk();

// Writes a 16-bit mono PCM WAV of a 440 Hz tone.
void writeToneWav(const std::string& path, std::chrono::milliseconds duration);

// The whole content of a file, or "" when it does not exist.
std::string readFile(const std::string& path);

}  // namespace kelvara::testing
