#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include <functional>
#include <memory>
#include <string>

#include "app/data/models/app_settings.h"

namespace kelvara {

class AppLocalizations;

// The rows of one group, shown the newest record by refresh().
class SectionBody : public Gtk::Box {
 public:
  SectionBody() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {}
  virtual void refresh(const AppSettings& settings, const std::shared_ptr<const AppLocalizations>& strings) = 0;
};

// A collapsible group of the Preferences page: a full-width header with the title in bold and
// a chevron that turns down while open; the body slides in below it. A closed body is taken
// down, so its rows are not built, unless the group keeps it (then it is only hidden).
// Every group starts closed.
class CollapsibleSection : public Gtk::Box {
 public:
  using BodyFactory = std::function<std::unique_ptr<SectionBody>()>;
  CollapsibleSection(std::string name, BodyFactory makeBody, bool keepBodyBuilt = false);

  // Shows the title and hands the record to the body (now, and to a body built later).
  void refresh(const std::string& title, const AppSettings& settings,
               const std::shared_ptr<const AppLocalizations>& strings);
  bool isOpen() const { return _open; }
  // What a tap on the header does.
  void toggle();
  // The body while it is built, else null.
  SectionBody* body() const { return _body.get(); }
  Gtk::Button& header() { return _header; }

 private:
  void _takeDownClosedBody();

  BodyFactory _makeBody;
  bool _keepBodyBuilt;
  bool _open = false;
  Gtk::Button _header;
  Gtk::Box _headerRow{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label _title;
  Gtk::Image _chevron;
  Gtk::Revealer _revealer;
  std::unique_ptr<SectionBody> _body;
  AppSettings _settings;
  std::shared_ptr<const AppLocalizations> _strings;
};

// The page's own look (group titles, chevrons, group headers) on `widget`.
void applySettingsStyle(Gtk::Widget& widget);

}  // namespace kelvara
