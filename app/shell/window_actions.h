#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/core/tray/linux_sni_tray.h"
#include "engine/plugin_interfaces.h"

namespace kelvara {

class AppLocalizations;
class ProviderContainer;

// Brings the window to the front (desktop shell activation, then the window manager's show).
// Never raises.
Task<void> _bringToFront();

// The window title in the language of `strings`: "Kelvara" or "凯瓦拉".
std::string windowTitleFor(const AppLocalizations& strings);

// Ends the run as the tray's "Quit" does: destroys the window, and with the only window gone
// the application's run ends.
void quitByDestroyingTheWindow(engine::WindowManager& windows);

// The tray's two menu entries in the language of `strings`: "Show" brings the window to the
// front, "Quit" destroys the window, which ends the run.
std::vector<SniMenuEntry> trayMenuEntries(const AppLocalizations& strings,
                                          std::shared_ptr<engine::WindowManager> windows);

// A tray activation: a visible window is hidden; otherwise it is brought to the front and,
// while a period runs or is paused, the shell is asked for the timer tab. A failing
// visibility check or hide counts as hidden. Never raises.
Task<void> _trayActivate(ProviderContainer& container, std::shared_ptr<engine::WindowManager> windows,
                         std::function<Task<void>()> bringToFront = _bringToFront);

// The tray item with its activation callbacks, menu, picture and tooltip. Any failure skips
// the rest of it ("Tray init skipped: " and the error); it never raises.
Task<void> startTrayItem(ProviderContainer& container, std::shared_ptr<engine::WindowManager> windows,
                         std::shared_ptr<const AppLocalizations> strings);

}  // namespace kelvara
