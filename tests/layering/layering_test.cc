// Every #include "app/..." below app/ points at the file's own layer or one below it:
//   base → data, l10n → core → features → shell and the entry point.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kelvara {
namespace {

namespace fs = std::filesystem;

// The layer of a path below app/ ("data/local/task_dao.h"), by its first component; none for
// a folder the table does not know, which the test reports too.
std::optional<int> layerOf(const std::string& pathBelowApp) {
  static const std::map<std::string, int> layers{
      {"base", 1}, {"data", 2}, {"l10n", 2}, {"core", 3}, {"features", 4}, {"shell", 5}, {"app_entry.cc", 5},
  };
  const std::string first = pathBelowApp.substr(0, pathBelowApp.find('/'));
  const auto found = layers.find(first);
  if (found == layers.end()) return std::nullopt;
  return found->second;
}

struct IncludeFault {
  std::string where;  // file:line
  std::string what;
};

// The faults of one source: each include of "app/..." that goes up a layer or into an
// unknown folder.
std::vector<IncludeFault> faultsOf(const std::string& pathBelowApp, std::istream& source) {
  static const std::regex include(R"(^\s*#\s*include\s*"app/([^"]+)\")");
  std::vector<IncludeFault> faults;
  const std::optional<int> own = layerOf(pathBelowApp);
  std::string line;
  for (int number = 1; std::getline(source, line); ++number) {
    std::smatch match;
    if (!std::regex_search(line, match, include)) continue;
    const std::string target = match[1];
    const std::optional<int> theirs = layerOf(target);
    const std::string where = "app/" + pathBelowApp + ":" + std::to_string(number);
    if (!own) {
      faults.push_back({where, "the file is in no known layer"});
    } else if (!theirs) {
      faults.push_back({where, "includes app/" + target + ", which is in no known layer"});
    } else if (*theirs > *own) {
      faults.push_back({where, "includes app/" + target + " from a higher layer"});
    }
  }
  return faults;
}

std::vector<IncludeFault> faultsOf(const std::string& pathBelowApp, const std::string& text) {
  std::istringstream in(text);
  return faultsOf(pathBelowApp, in);
}

TEST(Layering, EachIncludeIsJudgedByTheLayersOfBothFiles) {
  struct Case {
    const char* file;
    const char* text;
    std::vector<std::string> faultLines;
  };
  const std::vector<Case> cases{
      {"base/task.cc", "#include \"app/base/log.h\"\n", {}},
      {"data/local/a.cc", "#include \"app/l10n/x.h\"\n#include \"app/base/y.h\"\n", {}},
      {"l10n/a.cc", "#include \"app/data/models/app_settings.h\"\n", {}},
      {"features/timer/a.h", "#include <gtkmm.h>\n#include \"app/core/x.h\"\n#include \"app/features/tasks/y.h\"\n", {}},
      {"app_entry.cc", "#include \"app/shell/main_shell.h\"\n", {}},
      {"base/a.h", "// #include \"app/core/x.h\" in a comment\n", {}},
      {"data/repositories/a.h", "\n#include \"app/core/reminder_scheduler.h\"\n", {"app/data/repositories/a.h:2"}},
      {"core/a.cc", "#include \"app/features/timer/timer_engine.h\"\n  #  include \"app/shell/x.h\"\n",
       {"app/core/a.cc:1", "app/core/a.cc:2"}},
      {"base/a.h", "#include \"app/data/local/app_database.h\"\n", {"app/base/a.h:1"}},
      {"core/a.h", "#include \"app/gadgets/x.h\"\n", {"app/core/a.h:1"}},
      {"gadgets/a.h", "#include \"app/base/log.h\"\n", {"app/gadgets/a.h:1"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (const auto& fault : faultsOf(c.file, std::string(c.text))) lines.push_back(fault.where);
    EXPECT_EQ(lines, c.faultLines) << c.file << ":\n" << c.text;
  }
}

TEST(Layering, NoSourceBelowAppIncludesAHigherLayer) {
  const char* sourceDir = std::getenv("KELVARA_SOURCE_DIR");
  ASSERT_NE(sourceDir, nullptr) << "KELVARA_SOURCE_DIR is not set";
  const fs::path app = fs::path(sourceDir) / "app";
  ASSERT_TRUE(fs::is_directory(app)) << app;
  int sources = 0;
  for (const auto& entry : fs::recursive_directory_iterator(app)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cc")) continue;
    ++sources;
    std::ifstream in(entry.path());
    ASSERT_TRUE(in) << entry.path();
    for (const auto& fault : faultsOf(fs::relative(entry.path(), app).generic_string(), in)) {
      ADD_FAILURE() << fault.where << ": " << fault.what;
    }
  }
  EXPECT_GT(sources, 100);  // the walk really saw the program
}

}  // namespace
}  // namespace kelvara
