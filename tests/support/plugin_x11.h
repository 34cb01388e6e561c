#pragma once

#include <gtk/gtk.h>

namespace kelvara::testing {

// Unmaps the window behind GTK's back, as a window manager does when it minimises one;
// GDK then reports the window iconified. Waits until GTK has seen it.
void minimiseLikeAWindowManager(GtkWindow* window);

// Whether the X server shows the window (map state IsViewable).
bool isViewableOnServer(GtkWindow* window);

}  // namespace kelvara::testing

#include <string>
#include <vector>

namespace kelvara::testing {

// The atoms of the window's _NET_WM_STATE property, by name.
std::vector<std::string> netWmState(GtkWindow* window);

}  // namespace kelvara::testing
