#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>

#include "app/base/event_stream.h"
#include "app/core/update/update_manifest.h"

namespace kelvara {

class AppLocalizations;
class ScreenContext;

// The settings screen's About row: an information icon and `settingsAbout`, while an update is
// known an alert badge with `updateAvailableTitle` as its tooltip, then a chevron. A click pushes
// the about screen. Its first showing starts the run's update check.
class AboutTile : public Gtk::Button {
 public:
  explicit AboutTile(ScreenContext& context);

  bool badgeShown() const { return _badge.get_visible(); }

 private:
  void render();

  ScreenContext& _context;
  std::shared_ptr<const AppLocalizations> _strings;
  std::optional<UpdateRecord> _update;
  Gtk::Box _row{Gtk::ORIENTATION_HORIZONTAL, 16};
  Gtk::Image _info;
  Gtk::Label _title;
  Gtk::Box _end{Gtk::ORIENTATION_HORIZONTAL, 4};  // the badge, 4 of space, the chevron
  Gtk::Image _badge;
  Gtk::Image _chevron;
  Subscription _stringsWatch, _updateWatch;
};

}  // namespace kelvara
