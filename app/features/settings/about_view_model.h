#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/update/update_manifest.h"

namespace kelvara {

class AppLocalizations;

// What the about screen is made from.
struct AboutInputs {
  bool chinese = false;            // the active strings are the Chinese ones
  std::string localeCode = "en";   // the active locale; anything but "zh" counts as "en"
  std::string updateAvailableTitle;  // the strings' texts of the update notice
  std::string updateDownload;
  std::optional<UpdateRecord> update;  // a newer release, when the check found one
  std::optional<std::string> version;  // none while it is being read
  std::string websiteUrl;              // empty: no site rows, no download button
  std::string donationUrl;             // empty: no donation row
};

enum class AboutLinkKind { website, privacy, terms, donation, licences };

struct AboutLink {
  AboutLinkKind kind;
  std::string label;
  std::string iconName;  // a symbolic icon of the icon theme
  std::string url;       // empty for the licences page, which is our own
  bool opensOutside;     // shows the open-in-new mark

  bool operator==(const AboutLink&) const = default;
};

struct AboutNotice {
  std::string title;                  // "New version available 1.1.0", plain text
  std::optional<std::string> note;    // the release note for the language, plain text
  std::string downloadLabel;
  std::optional<std::string> downloadUrl;  // none without a web site: no button

  bool operator==(const AboutNotice&) const = default;
};

struct AboutView {
  std::string screenTitle;  // "About" / "关于"
  std::string programName;  // "Kelvara" / "凯瓦拉"
  std::string versionLine;  // "" while the version is read, then "Version 1.0.0"
  std::optional<AboutNotice> notice;
  std::vector<AboutLink> links;

  bool operator==(const AboutView&) const = default;
};

AboutView aboutView(const AboutInputs& inputs);

// The about screen's own texts by language.
std::string aboutScreenTitle(bool chinese);
std::string aboutProgramName(bool chinese);

// The licences page: the components the program ships with and their licences.
struct LicenceEntry {
  const char* component;
  const char* licence;
};
const std::vector<LicenceEntry>& shippedComponentLicences();
// "Kelvara 1.0.0" / "凯瓦拉 1.0.0".
std::string licencesPageTitle(bool chinese, const std::string& version);

// The About tile of the settings screen.
struct AboutTileView {
  std::string title;
  bool updateBadge = false;  // only while an update is known
  std::string badgeTooltip;

  bool operator==(const AboutTileView&) const = default;
};
AboutTileView aboutTileView(const AppLocalizations& strings, const std::optional<UpdateRecord>& update);

}  // namespace kelvara
