/*
 * Pure functions that turn plain inputs into the about screen's view data, the licence list and
 * the About tile's view; no widgets are touched. aboutView localises fixed texts by the chinese
 * flag and builds every site address from the web site plus a two-letter language path, so an
 * empty web site removes the site rows and the download button.
 */
#include "app/features/settings/about_view_model.h"

#include "app/l10n/app_localizations.h"

namespace kelvara {
namespace {

// Only the two languages ever reach a path on the site.
std::string pathCode(const std::string& localeCode) { return localeCode == "zh" ? "zh" : "en"; }

}  // namespace

std::string aboutScreenTitle(bool chinese) { return chinese ? "关于" : "About"; }
std::string aboutProgramName(bool chinese) { return chinese ? "凯瓦拉" : "Kelvara"; }

AboutView aboutView(const AboutInputs& in) {
  const bool zh = in.chinese;
  // For example, a locale of "de" gives "en", so a web site W becomes the base W + "/en".
  const std::string code = pathCode(in.localeCode);
  const bool hasSite = !in.websiteUrl.empty();
  // This is built even when the web site is empty, but it is used only under hasSite.
  const std::string site = in.websiteUrl + "/" + code;

  AboutView view;
  view.screenTitle = aboutScreenTitle(zh);
  view.programName = aboutProgramName(zh);
  // With no version yet the line stays empty; with "1.0.0" it becomes "Version 1.0.0".
  if (in.version) view.versionLine = std::string(zh ? "版本" : "Version") + " " + *in.version;
  if (in.update) {
    AboutNotice notice;
    notice.title = in.updateAvailableTitle + " " + in.update->display;
    // The note is looked up by the same two-letter code as the site path, so a locale that maps to
    // "en" gets the English note.
    notice.note = updateNotesFor(*in.update, code);
    notice.downloadLabel = in.updateDownload;
    // Without a web site downloadUrl stays empty, which means no download button.
    if (hasSite) notice.downloadUrl = site + "/download/";
    view.notice = std::move(notice);
  }
  if (hasSite) {
    // Rows come in a fixed order: website, privacy, terms, then donation, then licences.
    view.links.push_back({AboutLinkKind::website, zh ? "官网" : "Website", "web-browser-symbolic", site + "/", true});
    view.links.push_back({AboutLinkKind::privacy, zh ? "隐私政策" : "Privacy Policy", "security-high-symbolic",
                          site + "/privacy/", true});
    view.links.push_back({AboutLinkKind::terms, zh ? "服务条款" : "Terms of Service", "emblem-documents-symbolic",
                          site + "/terms/", true});
  }
  if (!in.donationUrl.empty()) {
    // The donation address is used as given, with no language path.
    view.links.push_back({AboutLinkKind::donation, zh ? "支持这个项目" : "Support the project",
                          "emblem-favorite-symbolic", in.donationUrl, true});
  }
  // Added in every case and always last; its empty address and false flag mark it as the program's
  // own page rather than an outside link.
  view.links.push_back(
      {AboutLinkKind::licences, zh ? "开源许可" : "Open Source Licenses", "text-x-generic-symbolic", "", false});
  return view;
}

const std::vector<LicenceEntry>& shippedComponentLicences() {
  // A function-local static is built on the first call only, so the returned reference stays valid
  // for the rest of the run.
  static const std::vector<LicenceEntry> entries{
      {"GTK 3", "LGPL-2.1-or-later"},
      {"gtkmm, glibmm, cairomm, pangomm", "LGPL-2.1-or-later"},
      {"libsigc++", "LGPL-3.0-or-later"},
      {"GLib, GIO", "LGPL-2.1-or-later"},
      {"libsoup 3", "LGPL-2.0-or-later"},
      {"glib-networking", "LGPL-2.1-or-later"},
      {"GStreamer", "LGPL-2.1-or-later"},
      {"SQLite", "Public domain"},
      {"ICU", "Unicode-3.0"},
      {"JSON for Modern C++ (nlohmann/json)", "MIT"},
      {"libuuid (util-linux)", "BSD-3-Clause"},
      {"Inter", "OFL-1.1"},
      {"Noto Sans CJK", "OFL-1.1"},
  };
  return entries;
}

std::string licencesPageTitle(bool chinese, const std::string& version) {
  // The version is used as given: "1.0.0" gives "Kelvara 1.0.0".
  return aboutProgramName(chinese) + " " + version;
}

AboutTileView aboutTileView(const AppLocalizations& strings, const std::optional<UpdateRecord>& update) {
  // The tooltip text is filled even with no update; only the badge flag depends on one being
  // known.
  return {strings.settingsAbout(), update.has_value(), strings.updateAvailableTitle()};
}

}  // namespace kelvara
