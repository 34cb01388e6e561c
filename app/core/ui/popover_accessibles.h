#pragma once

namespace kelvara {

// Gives every popover and window made from now on (the program's and the toolkit's own, such
// as an entry's emoji chooser, a menu's or a tooltip's window) an accessible object that
// answers for its widget once that is destroyed: the toolkit's own ask the destroyed popover
// whether it is modal (a critical), or answer a window's state set with none (criticals in
// the accessibility bridge). That happens whenever an accessibility client reads an object
// it holds after its widget went away (a tag list made and dropped between two keys, a
// picker closed with its sheet, a page's drop-down menus gone with the page). Call once at
// start-up, before the first popover.
void installPopoverAccessibles();

}  // namespace kelvara
