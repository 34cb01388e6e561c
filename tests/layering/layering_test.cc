// Every #include "app/..." below app/ points at the file's own layer or one below it:
//   base → data, l10n → core → features → shell and the entry point;
// and two folders of one layer (data and l10n) lean on each other in one direction only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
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

struct Include {
  std::string from;    // below app/
  std::string target;  // below app/
  std::string where;   // file:line
};

std::string folderOf(const std::string& pathBelowApp) { return pathBelowApp.substr(0, pathBelowApp.find('/')); }

std::vector<Include> includesOf(const std::string& pathBelowApp, std::istream& source) {
  static const std::regex include(R"(^\s*#\s*include\s*"app/([^"]+)\")");
  std::vector<Include> includes;
  std::string line;
  for (int number = 1; std::getline(source, line); ++number) {
    std::smatch match;
    if (!std::regex_search(line, match, include)) continue;
    includes.push_back({pathBelowApp, match[1], "app/" + pathBelowApp + ":" + std::to_string(number)});
  }
  return includes;
}

// The fault of one include of "app/...", if it goes up a layer or into an unknown folder.
std::optional<IncludeFault> faultOf(const Include& include) {
  const std::optional<int> own = layerOf(include.from);
  const std::optional<int> theirs = layerOf(include.target);
  if (!own) return IncludeFault{include.where, "the file is in no known layer"};
  if (!theirs) return IncludeFault{include.where, "includes app/" + include.target + ", which is in no known layer"};
  if (*theirs > *own) return IncludeFault{include.where, "includes app/" + include.target + " from a higher layer"};
  return std::nullopt;
}

std::vector<IncludeFault> faultsOf(const std::string& pathBelowApp, std::istream& source) {
  std::vector<IncludeFault> faults;
  for (const auto& include : includesOf(pathBelowApp, source)) {
    if (auto fault = faultOf(include)) faults.push_back(*fault);
  }
  return faults;
}

// The includes from one folder into another of the same layer that lie on a cycle of such
// folders (data → l10n while l10n → data), each with the folders it goes round.
std::vector<IncludeFault> sameLayerCyclesOf(const std::vector<Include>& includes) {
  // Folder → folder of the same layer → the includes that make that step.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> steps;
  for (const auto& include : includes) {
    const std::string from = folderOf(include.from);
    const std::string to = folderOf(include.target);
    const std::optional<int> own = layerOf(include.from);
    const std::optional<int> theirs = layerOf(include.target);
    if (from == to || !own || !theirs || *own != *theirs) continue;
    steps[from][to].push_back(include.where);
  }
  const auto reaches = [&](const std::string& start, const std::string& goal) {
    std::set<std::string> seen{start};
    std::vector<std::string> open{start};
    while (!open.empty()) {
      const std::string folder = open.back();
      open.pop_back();
      if (folder == goal) return true;
      for (const auto& [next, _] : steps[folder]) {
        if (seen.insert(next).second) open.push_back(next);
      }
    }
    return false;
  };
  std::vector<IncludeFault> faults;
  for (const auto& [from, targets] : steps) {
    for (const auto& [to, wheres] : targets) {
      if (!reaches(to, from)) continue;
      for (const auto& where : wheres) {
        faults.push_back({where, from + "/ includes " + to + "/, which reaches back to " + from +
                                     "/: folders of one layer lean one way only"});
      }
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

TEST(Layering, FoldersOfOneLayerMustNotIncludeEachOther) {
  struct Case {
    const char* name;
    std::vector<Include> includes;
    std::vector<std::string> faultLines;
  };
  const std::vector<Case> cases{
      {"one direction", {{"data/models/a.cc", "l10n/b.h", "app/data/models/a.cc:4"}}, {}},
      {"both directions",
       {{"data/models/a.cc", "l10n/b.h", "app/data/models/a.cc:4"},
        {"l10n/b.cc", "data/models/a.h", "app/l10n/b.cc:7"},
        {"data/sync/c.cc", "l10n/b.h", "app/data/sync/c.cc:2"}},
       {"app/data/models/a.cc:4", "app/data/sync/c.cc:2", "app/l10n/b.cc:7"}},
      {"within one folder",
       {{"data/local/a.cc", "data/sync/b.h", "app/data/local/a.cc:1"},
        {"data/sync/b.cc", "data/local/a.h", "app/data/sync/b.cc:1"}},
       {}},
      {"down and back up is the layer rule's business",
       {{"l10n/a.cc", "base/b.h", "app/l10n/a.cc:1"}, {"base/b.cc", "l10n/a.h", "app/base/b.cc:1"}},
       {}},
      {"both directions, each into a header of the other's",
       {{"l10n/x.h", "data/y.h", "app/l10n/x.h:3"}, {"data/z.cc", "l10n/x.h", "app/data/z.cc:9"}},
       {"app/data/z.cc:9", "app/l10n/x.h:3"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (const auto& fault : sameLayerCyclesOf(c.includes)) lines.push_back(fault.where);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, c.faultLines) << c.name;
  }
}

TEST(Layering, NoSourceBelowAppIncludesAHigherLayer) {
  const char* sourceDir = std::getenv("KELVARA_SOURCE_DIR");
  ASSERT_NE(sourceDir, nullptr) << "KELVARA_SOURCE_DIR is not set";
  const fs::path app = fs::path(sourceDir) / "app";
  ASSERT_TRUE(fs::is_directory(app)) << app;
  int sources = 0;
  std::vector<Include> includes;
  for (const auto& entry : fs::recursive_directory_iterator(app)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cc")) continue;
    ++sources;
    std::ifstream in(entry.path());
    ASSERT_TRUE(in) << entry.path();
    for (auto& include : includesOf(fs::relative(entry.path(), app).generic_string(), in)) {
      if (auto fault = faultOf(include)) ADD_FAILURE() << fault->where << ": " << fault->what;
      includes.push_back(std::move(include));
    }
  }
  EXPECT_GT(sources, 100);  // the walk really saw the program
  for (const auto& fault : sameLayerCyclesOf(includes)) ADD_FAILURE() << fault.where << ": " << fault.what;
}

}  // namespace
}  // namespace kelvara
