#pragma once

namespace kelvara {

// GTK 3's accessible of a pop-up asks the pop-up whether it is modal when an assistive tool
// reads its state, also once the pop-up has been destroyed (a tag list that closed, a sheet's
// picker gone with its sheet); each time GTK logs "gtk_popover_get_modal: assertion
// 'GTK_IS_POPOVER (popover)' failed". From this call on, every pop-up gets an accessible that
// answers as any destroyed widget's does (defunct) instead. Idempotent; main thread only.
void useSoundPopoverAccessibles();

}  // namespace kelvara
