#pragma once

namespace kelvara {

// Gives every popover made from now on (the program's and the toolkit's own, such as an
// entry's emoji chooser) an accessible object that answers for its popover once that is
// destroyed: the toolkit's own asks the destroyed popover whether it is modal and logs a
// critical. That happens whenever an accessibility client reads a popover after it went away
// (a tag list made and dropped between two keys, a picker closed with its sheet). Call once
// at start-up, before the first popover.
void installPopoverAccessibles();

}  // namespace kelvara
