#pragma once

#include <memory>

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace kelvara {

class ScreenContext;

// The page the settings screen's About row pushes on the navigator. The about screen
// provides it; settings_about_placeholder.cc stands in until then.
std::unique_ptr<Gtk::Widget> makeAboutScreen(ScreenContext& context);

}  // namespace kelvara
