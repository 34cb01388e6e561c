/*
 * Checks UrlLauncherPlugin against a desktop whose default http, https and mailto handler is a
 * shell recorder that appends each URL it is given to a file. Setup for the whole suite writes a
 * desktop entry and a mimeapps.list into a temporary home, then points HOME and the XDG data and
 * config variables at it. launch waits for the asynchronous result, and recorded reads the file so
 * tests can wait until an opened URL shows up.
 */
#include "plugins/url_launcher/url_launcher_plugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/plugin_test_env.h"

namespace kelvara::plugins {
namespace {

using kelvara::testing::waitFor;

// The desktop's default handlers for web and mail links are a recording program, set up
// under temporary XDG folders before anything in the process reads them.
class UrlLauncherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    _home = std::make_unique<kelvara::testing::TempDir>();
    const std::string data = _home->file("data");
    const std::string config = _home->file("config");
    _record = _home->file("opened.txt");
    // The recorder receives the URL as $1 through the %u field code; %% is the desktop entry's
    // literal percent, and the backslashes survive C++ and the entry's quoting so printf gets a
    // format of %s and a newline.
    _home->write("data/applications/kelvara-test-recorder.desktop",
                 "[Desktop Entry]\nType=Application\nName=Recorder\n"
                 "Exec=/bin/sh -c 'printf \"%%s\\\\n\" \"$1\" >> \"" +
                     _record + "\"' sh %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n");
    _home->write("config/mimeapps.list",
                 "[Default Applications]\nx-scheme-handler/http=kelvara-test-recorder.desktop\n"
                 "x-scheme-handler/https=kelvara-test-recorder.desktop\n"
                 "x-scheme-handler/mailto=kelvara-test-recorder.desktop\n");
    // These are set in SetUpTestSuite because they must be in place before anything in the process
    // first reads the XDG folders.
    setenv("HOME", _home->path().c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  static void TearDownTestSuite() { _home.reset(); }

  engine::LaunchResult launch(const std::string& url) {
    bool done = false;
    engine::LaunchResult result;
    _launcher.launch(url, [&](engine::LaunchResult r) {
      done = true;
      result = std::move(r);
    });
    EXPECT_FALSE(done);  // never inside the call
    EXPECT_TRUE(waitFor([&] { return done; }));
    return result;
  }
  static std::string recorded() { return kelvara::testing::readFile(_record); }

  // Static, so every test in the suite shares one home and one record file; inline static lets
  // them be defined in the class.
  inline static std::unique_ptr<kelvara::testing::TempDir> _home;
  inline static std::string _record;
  UrlLauncherPlugin _launcher;
};

TEST_F(UrlLauncherTest, WebAndMailLinksGoToTheDefaultHandler) {
  const std::vector<std::string> urls = {
      "https://kelvara.example/zh/privacy/",
      "http://kelvara.example/auth.html?app_state=abc&lang=en",
      "HTTPS://kelvara.example/Upper",
      "mailto:hello@kelvara.example?subject=Hi%20there",
  };
  std::string expected;
  for (const std::string& url : urls) {
    const engine::LaunchResult result = launch(url);
    EXPECT_TRUE(result.launched) << url << ": " << result.error;
    expected += url + "\n";
    // The recorder runs in another process, so the test waits until the file holds every URL
    // launched so far, one per line, in order.
    EXPECT_TRUE(waitFor([&] { return recorded() == expected; })) << recorded();
  }
}

TEST_F(UrlLauncherTest, OtherLinksAreRefusedAndNothingIsStarted) {
  // Earlier tests in the suite share the record file, so its current contents are the baseline.
  const std::string before = recorded();
  struct Case {
    std::string url;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"file:///etc/passwd", "Links of the scheme \"file\" are not opened"},
      {"javascript:alert(1)", "Links of the scheme \"javascript\" are not opened"},
      {"kelvara://open?tab=timer", "Links of the scheme \"kelvara\" are not opened"},
      {"https:///no-host", "The link has no host"},
      {"not a link", "Not a valid link"},
      {"", "Not a valid link"},
  };
  for (const Case& c : cases) {
    const engine::LaunchResult result = launch(c.url);
    EXPECT_FALSE(result.launched) << c.url;
    EXPECT_EQ(result.error, c.error) << c.url;
  }
  // A refused link would have reached the recorder by now only if something launched it.
  EXPECT_TRUE(launch("https://kelvara.example/after").launched);
  // If any refused link had started the recorder, its line would sit before the marker link and
  // the file would not equal before plus the marker.
  EXPECT_TRUE(waitFor([&] { return recorded() == before + "https://kelvara.example/after\n"; })) << recorded();
}

}  // namespace
}  // namespace kelvara::plugins
