#pragma once

namespace kelvara::testing {

// Opens GTK (and gtkmm's wrappers) once per test process on the display the tests run
// under; false when there is no display. From then on a GTK or GLib critical ends the process.
bool initGtkForTests();

}  // namespace kelvara::testing
