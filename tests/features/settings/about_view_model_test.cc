/*
 * Checks the pure view-model functions of the about feature. `aboutView` turns `AboutInputs`
 * (language, locale code, localized strings, addresses, version and an optional update) into the
 * screen title, the name, the version line, the link rows and an optional update notice.
 * `aboutTileView` and `licencesPageTitle` are checked against fixed strings. `inputs` builds
 * inputs for one language, and `rows` flattens the links into comparable text.
 */
#include "app/features/settings/about_view_model.h"

#include <gtest/gtest.h>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {
namespace {

// Passing an empty site or donation address lets a test hide the rows that depend on it.
AboutInputs inputs(bool chinese, std::string site = "https://kelvara.example", std::string donation = "https://give.example/k") {
  AboutInputs in;
  in.chinese = chinese;
  in.localeCode = chinese ? "zh" : "en";
  in.updateAvailableTitle = chinese ? "发现新版本" : "New version available";
  in.updateDownload = chinese ? "下载" : "Download";
  in.websiteUrl = std::move(site);
  in.donationUrl = std::move(donation);
  return in;
}

std::vector<std::string> rows(const AboutView& view) {
  std::vector<std::string> lines;
  // A row that opens inside the program has no arrow, so the licences row ends in a space. For
  // example, its empty address gives "Open Source Licenses ".
  for (const AboutLink& link : view.links) lines.push_back(link.label + " " + link.url + (link.opensOutside ? " ↗" : ""));
  return lines;
}

TEST(AboutView, LinksByLanguageWithTheLocaleInThePath) {
  EXPECT_EQ(rows(aboutView(inputs(false))),
            (std::vector<std::string>{"Website https://kelvara.example/en/ ↗",
                                      "Privacy Policy https://kelvara.example/en/privacy/ ↗",
                                      "Terms of Service https://kelvara.example/en/terms/ ↗",
                                      "Support the project https://give.example/k ↗", "Open Source Licenses "}));
  EXPECT_EQ(rows(aboutView(inputs(true))),
            (std::vector<std::string>{"官网 https://kelvara.example/zh/ ↗", "隐私政策 https://kelvara.example/zh/privacy/ ↗",
                                      "服务条款 https://kelvara.example/zh/terms/ ↗", "支持这个项目 https://give.example/k ↗",
                                      "开源许可 "}));
}

TEST(AboutView, AnythingButChineseIsEnglishInAPath) {
  // Every code other than "zh" maps to "en" in the path, including empty and path-like codes, so
  // the code never reaches the address as written. `links[1]` is the privacy row.
  for (const char* code : {"fr", "", "../zh", "zh/../x"}) {
    AboutInputs in = inputs(false);
    in.localeCode = code;
    EXPECT_EQ(aboutView(in).links[1].url, "https://kelvara.example/en/privacy/") << code;
  }
}

TEST(AboutView, RowsWithoutTheirAddressAreNotShown) {
  // An empty site removes the website, privacy and terms rows, and an empty donation removes the
  // donation row. With a site but no donation, 5 − 1 = 4 rows remain.
  EXPECT_EQ(rows(aboutView(inputs(false, "", ""))), (std::vector<std::string>{"Open Source Licenses "}));
  EXPECT_EQ(rows(aboutView(inputs(false, "", "https://give.example/k"))),
            (std::vector<std::string>{"Support the project https://give.example/k ↗", "Open Source Licenses "}));
  EXPECT_EQ(rows(aboutView(inputs(false, "https://kelvara.example", ""))).size(), 4u);
}

TEST(AboutView, TitleNameAndVersionLine) {
  AboutInputs in = inputs(true);
  AboutView view = aboutView(in);
  EXPECT_EQ(view.screenTitle, "关于");
  EXPECT_EQ(view.programName, "凯瓦拉");
  EXPECT_EQ(view.versionLine, "");  // while the version is read
  in.version = "1.0.0";
  EXPECT_EQ(aboutView(in).versionLine, "版本 1.0.0");
  in = inputs(false);
  in.version = "1.0.0";
  view = aboutView(in);
  EXPECT_EQ(view.screenTitle, "About");
  EXPECT_EQ(view.programName, "Kelvara");
  EXPECT_EQ(view.versionLine, "Version 1.0.0");
}

struct NoticeCase {
  const char* name;
  bool chinese;
  std::map<std::string, std::string> notes;
  std::string site;
  std::optional<AboutNotice> expected;
};

class AboutNoticeCases : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(AboutNoticeCases, FollowTheUpdateAndTheLanguage) {
  AboutInputs in = inputs(GetParam().chinese, GetParam().site);
  // Without an update record there is never a notice, whatever the notes or the site.
  EXPECT_EQ(aboutView(in).notice, std::nullopt);
  in.update = UpdateRecord{8, "1.1.0", GetParam().notes};
  EXPECT_EQ(aboutView(in).notice, GetParam().expected);
}

// The note comes from the user's language when the notes have one, and otherwise from the other
// language. The download address is the site plus the locale's download path, and it is absent
// when there is no site.
INSTANTIATE_TEST_SUITE_P(
    Cases, AboutNoticeCases,
    ::testing::Values(
        NoticeCase{"ChineseNoteInEnglish", false, {{"zh", "同步更快"}}, "https://kelvara.example",
                   AboutNotice{"New version available 1.1.0", "同步更快", "Download",
                               "https://kelvara.example/en/download/"}},
        NoticeCase{"OwnNoteInChinese", true, {{"zh", "同步更快"}, {"en", "Faster sync"}}, "https://kelvara.example",
                   AboutNotice{"发现新版本 1.1.0", "同步更快", "下载", "https://kelvara.example/zh/download/"}},
        NoticeCase{"NoNotes", false, {}, "https://kelvara.example",
                   AboutNotice{"New version available 1.1.0", std::nullopt, "Download",
                               "https://kelvara.example/en/download/"}},
        NoticeCase{"NoSiteNoButton", false, {{"en", "Faster sync"}}, "",
                   AboutNotice{"New version available 1.1.0", "Faster sync", "Download", std::nullopt}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AboutTileView, ABadgeOnlyWhileAnUpdateIsKnown) {
  const AppLocalizationsEn en;
  const AppLocalizationsZh zh;
  // The badge is on only when an update record is given, while the tooltip text is the same in
  // both cases.
  EXPECT_EQ(aboutTileView(en, std::nullopt), (AboutTileView{"About", false, "New version available"}));
  EXPECT_EQ(aboutTileView(zh, UpdateRecord{8, "1.1.0", {}}), (AboutTileView{"关于", true, "发现新版本"}));
}

TEST(LicencesPageTitle, ProgramNameAndVersion) {
  EXPECT_EQ(licencesPageTitle(false, "1.0.0"), "Kelvara 1.0.0");
  EXPECT_EQ(licencesPageTitle(true, "1.0.0"), "凯瓦拉 1.0.0");
  EXPECT_GE(shippedComponentLicences().size(), 10u);
}

}  // namespace
}  // namespace kelvara
