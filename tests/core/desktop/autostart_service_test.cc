/*
 * Checks that the autostart service writes a desktop entry into the autostart folder under the XDG
 * configuration home when enabled, deletes it when disabled, and reports any failure as one line
 * on standard error. The fixture points HOME at a temporary folder and clears XDG_CONFIG_HOME
 * before init, so every test starts from an empty home. Its destructor puts HOME back. The sync
 * helper captures standard error around each run, so an empty string means success. The last test
 * drives the entry writer directly and checks that GLib's key-file and shell parsing read the
 * escaped Exec value back as the original path.
 */
#include "app/core/desktop/autostart_service.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/base/run_loop.h"
#include "tests/support/temp_dir.h"

namespace kelvara {
namespace {

using testing::TempDir;

// Gives nullopt when the file cannot be opened, so comparing a missing entry with the expected
// text fails cleanly instead of throwing. Binary mode keeps the bytes unchanged.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The exact text the service must write. exec is inserted as given, so callers pass the already
// escaped form, e.g. "\"/opt/My Apps/kelvara\"" for a path with a space.
std::string expectedEntry(const std::string& exec) {
  return "[Desktop Entry]\nType=Application\nName=Kelvara\nComment=Kelvara startup script\nExec=" + exec +
         "\nStartupNotify=false\nTerminal=false\n";
}

class AutostartTest : public ::testing::Test {
 protected:
  // HOME is redirected before init so the service computes its paths inside the temporary folder.
  // XDG_CONFIG_HOME is cleared so the default .config folder applies unless a test sets one.
  AutostartTest() {
    const char* home = g_getenv("HOME");
    if (home) _savedHome = home;
    g_setenv("HOME", home_.path().c_str(), TRUE);
    g_unsetenv("XDG_CONFIG_HOME");
    // The expected executable is this test binary, read through the /proc link. The check after
    // init shows the service picked the same path.
    g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    executable = exe;
    autostartService.init();
    EXPECT_EQ(autostartService.executablePath(), executable);
  }
  // Restores HOME, or unsets it when it was unset at construction, so later tests see the
  // environment they started with.
  ~AutostartTest() override {
    if (_savedHome) {
      g_setenv("HOME", _savedHome->c_str(), TRUE);
    } else {
      g_unsetenv("HOME");
    }
    g_unsetenv("XDG_CONFIG_HOME");
  }

  // Runs sync(enabled) and returns what it wrote to the debug output.
  std::string sync(bool enabled) {
    ::testing::internal::CaptureStderr();
    // The capture spans the whole run of the sync task, so a message printed at any point of it
    // lands in the returned string.
    runUntilComplete(autostartService.sync(enabled));
    return ::testing::internal::GetCapturedStderr();
  }
  // Path of the entry in the default location, HOME/.config/autostart.
  std::string entry() const { return home_.file(".config/autostart/Kelvara.desktop"); }

  TempDir home_;
  std::string executable;

 private:
  // Stays empty when HOME was unset at construction, which tells the destructor to unset rather
  // than restore.
  std::optional<std::string> _savedHome;
};

// Counts the names directly in a folder without recursing. A folder that cannot be opened,
// including one never made, counts as zero.
int entriesIn(const std::string& folderPath) {
  GDir* folder = g_dir_open(folderPath.c_str(), 0, nullptr);
  if (!folder) return 0;
  int entries = 0;
  while (g_dir_read_name(folder)) ++entries;
  g_dir_close(folder);
  return entries;
}

TEST_F(AutostartTest, TheEntryFollowsTheSettingInTheConfigurationFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> configHome;  // none: unset
    std::string folder;                     // where the entry belongs, below HOME
  };
  // An empty or relative XDG_CONFIG_HOME falls back to HOME/.config. An absolute one is used as
  // given, even when its parents do not exist yet.
  const std::vector<Case> cases{
      {"unset", std::nullopt, ".config"},
      {"empty", "", ".config"},
      {"relative, which the rules ignore", "elsewhere", ".config"},
      {"absolute", home_.file("elsewhere"), "elsewhere"},
      {"absolute, not yet made", home_.file("deep/er/config"), "deep/er/config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.configHome) {
      g_setenv("XDG_CONFIG_HOME", c.configHome->c_str(), TRUE);
    } else {
      g_unsetenv("XDG_CONFIG_HOME");
    }
    const std::string expected = home_.file(c.folder + "/autostart/Kelvara.desktop");
    // The autostart folder does not exist yet: it is made, with its parents.
    EXPECT_EQ(sync(true), "");
    EXPECT_EQ(readFile(expected), expectedEntry(executable));
    // A second enable must rewrite the entry in place, stay silent and leave the same content.
    EXPECT_EQ(sync(true), "");
    EXPECT_EQ(readFile(expected), expectedEntry(executable));
    // Exactly one name in the folder shows the write left no temporary file beside the entry.
    EXPECT_EQ(entriesIn(home_.file(c.folder + "/autostart")), 1) << "no leftovers beside the entry";
    // For a custom folder the default location must hold nothing. entriesIn gives zero whether
    // that folder is missing or empty.
    if (c.folder != ".config") {
      EXPECT_EQ(entriesIn(home_.file(".config/autostart")), 0) << "nothing under HOME";
    }

    EXPECT_EQ(sync(false), "");
    EXPECT_FALSE(g_file_test(expected.c_str(), G_FILE_TEST_EXISTS));
    // The entry is already gone here, so this checks that disabling twice stays silent.
    EXPECT_EQ(sync(false), "") << "nothing to delete is no failure";
  }
}

TEST_F(AutostartTest, TurningItOffAlsoRemovesTheEntryAnEarlierBuildLeftUnderHome) {
  // Seeds the default location with an entry for another path, plus an unrelated desktop file that
  // must survive the cleanup.
  home_.write(".config/autostart/Kelvara.desktop", expectedEntry("/old/kelvara"));
  home_.write(".config/autostart/other.desktop", "[Desktop Entry]\n");
  g_setenv("XDG_CONFIG_HOME", home_.file("elsewhere").c_str(), TRUE);
  EXPECT_EQ(sync(true), "");
  EXPECT_EQ(readFile(home_.file("elsewhere/autostart/Kelvara.desktop")), expectedEntry(executable));

  // Disabling removes the entry from the configured folder and also from the default one under
  // HOME.
  EXPECT_EQ(sync(false), "");
  EXPECT_FALSE(g_file_test(home_.file("elsewhere/autostart/Kelvara.desktop").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test(entry().c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(readFile(home_.file(".config/autostart/other.desktop")), "[Desktop Entry]\n") << "not ours: kept";

  // Without HOME the configured folder still serves; there is no earlier entry to look for.
  home_.write("elsewhere/autostart/Kelvara.desktop", expectedEntry("/old/kelvara"));
  // With HOME unset only the configured folder is known. Disabling still deletes there and does
  // not report the missing HOME.
  g_unsetenv("HOME");
  EXPECT_EQ(sync(false), "");
  EXPECT_FALSE(g_file_test(home_.file("elsewhere/autostart/Kelvara.desktop").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(AutostartTest, APathWithASpaceIsQuotedInTheFile) {
  // Passing a path to init replaces the executable path read from /proc.
  autostartService.init("/opt/My Apps/kelvara");
  EXPECT_EQ(autostartService.executablePath(), "/opt/My Apps/kelvara");
  EXPECT_EQ(sync(true), "");
  EXPECT_EQ(readFile(entry()), expectedEntry("\"/opt/My Apps/kelvara\""));
}

TEST_F(AutostartTest, AFailureIsOneLineAndNeverRaised) {
  // A regular file where the configuration folder should be (root ignores permissions).
  home_.write(".config", "not a folder");
  // Making the autostart folder fails below a regular file, so sync prints a report instead of
  // throwing. The rfind at position 0 checks that the output starts with the prefix, and the
  // newline count checks that it is one line.
  const std::string output = sync(true);
  EXPECT_EQ(output.rfind("Autostart sync skipped: ", 0), 0u) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;

  // With XDG_CONFIG_HOME cleared by the fixture, an empty HOME and an unset HOME give the same
  // message, for enabling and disabling alike.
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty HOME" : "no HOME");
    if (empty) {
      g_setenv("HOME", "", TRUE);
    } else {
      g_unsetenv("HOME");
    }
    EXPECT_EQ(sync(true), "Autostart sync skipped: HOME is not set\n");
    EXPECT_EQ(sync(false), "Autostart sync skipped: HOME is not set\n");
  }
}

TEST(LaunchAtLoginWriter, ExecQuotesOnlyWhatTheRulesReserve) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // Each case gives a path and the Exec value expected in the file. A plain path stays bare. A
  // space, quote, backslash, dollar, backtick, apostrophe or newline makes the value
  // double-quoted, and quote, backslash, dollar and backtick get a backslash, which the key-file
  // escaping then doubles. A percent sign is doubled whether or not quoting applies.
  const Case cases[] = {
      {"/usr/lib/kelvara/kelvara", "/usr/lib/kelvara/kelvara"},
      {"/opt/My Apps/kelvara", "\"/opt/My Apps/kelvara\""},
      {"/opt/a\"b/kelvara", "\"/opt/a\\\\\"b/kelvara\""},
      {"/opt/a\\b/kelvara", "\"/opt/a\\\\\\\\b/kelvara\""},
      {"/opt/$HOME`x`/kelvara", "\"/opt/\\\\$HOME\\\\`x\\\\`/kelvara\""},
      {"/opt/100%/kelvara", "/opt/100%%/kelvara"},
      {"/opt/100% sure/kelvara", "\"/opt/100%% sure/kelvara\""},
      {"/opt/it's/kelvara", "\"/opt/it's/kelvara\""},
      {"/opt/a\nb/kelvara", "\"/opt/a\\nb/kelvara\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    LaunchAtLoginWriter writer;
    writer.setup("Kelvara", c.path, {});
    EXPECT_EQ(writer.entryContent(), expectedEntry(c.exec));
  }
  // What a desktop reads back from the line is the path itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Undoes the encoding in the order a desktop would. The key-file parser removes its own
    // escapes, the loop turns each %% into %, and shell-style parsing strips the quotes and
    // backslashes. The result must be one argument equal to the path.
    GKeyFile* file = g_key_file_new();
    const std::string content = expectedEntry(c.exec);
    ASSERT_TRUE(g_key_file_load_from_data(file, content.c_str(), content.size(), G_KEY_FILE_NONE, nullptr));
    g_autofree gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    g_key_file_free(file);
    std::string unpercented;
    // For "/opt/100%%/kelvara" the loop copies the first % and skips the second, giving
    // "/opt/100%/kelvara". exec[i + 1] is read only when exec[i] is '%', so at worst it reads the
    // terminator.
    for (size_t i = 0; exec[i]; ++i) {
      unpercented += exec[i];
      if (exec[i] == '%' && exec[i + 1] == '%') ++i;
    }
    gint argc = 0;
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(unpercented.c_str(), &argc, &argv, nullptr));
    // A count of one shows that spaces inside the quoted path did not split it.
    ASSERT_EQ(argc, 1);
    EXPECT_EQ(std::string(argv[0]), c.path);
    g_strfreev(argv);
  }
}

}  // namespace
}  // namespace kelvara
