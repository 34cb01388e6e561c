#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/event_stream.h"
#include "app/base/providers/provider.h"
#include "app/base/task.h"
#include "app/core/update/update_manifest.h"

namespace kelvara {

class AppLocalizations;
class ScreenContext;

// Reads the running program's version (the version only, not the build number).
using AppVersionReader = std::function<Task<std::string>()>;
extern const Provider<AppVersionReader> appVersionReaderProvider;

// The web addresses the about screen links to; empty ones are not offered.
struct AboutAddresses {
  std::string websiteUrl;
  std::string donationUrl;
  // This build's options.
  static AboutAddresses ofBuild();
};

// The about screen: logo, name, version, the update notice while a newer release is known,
// and the links to the site's pages, the donation page and the licences page. A page of the
// navigator; it rebuilds when the strings, the locale or the update check change.
class AboutScreen : public Gtk::ScrolledWindow {
 public:
  explicit AboutScreen(ScreenContext& context, AboutAddresses addresses = AboutAddresses::ofBuild());
  ~AboutScreen() override;

 private:
  void rebuild();
  void open(const std::string& url);
  void openLicences();
  void versionArrived(std::string version);
  static Task<void> readVersion(std::shared_ptr<bool> alive, AboutScreen* self, AppVersionReader reader,
                                bool forLicences);

  ScreenContext& _context;
  AboutAddresses _addresses;
  std::shared_ptr<const AppLocalizations> _strings;
  std::string _locale = "en";
  std::optional<UpdateRecord> _update;
  std::optional<std::string> _version;
  bool _subscribed = false;
  std::unique_ptr<Gtk::Box> _content;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  Subscription _stringsWatch, _localeWatch, _updateWatch;
};

// The page listing the components the program ships with and their licences.
class LicencesPage : public Gtk::ScrolledWindow {
 public:
  LicencesPage();

 private:
  Gtk::Box _list{Gtk::ORIENTATION_VERTICAL};
};

}  // namespace kelvara
