#include "app/core/tagged_title.h"

namespace kelvara {

std::string tagPrefixedPlain(bool isSubtask, const std::vector<std::string>& tags, const std::string& title) {
  if (isSubtask || tags.empty()) return title;
  std::string text;
  for (const auto& tag : tags) {
    text += '#';
    text += tag;
    text += ' ';
  }
  return text + title;
}

std::vector<TitleRun> tagPrefixedTitleRuns(const std::vector<std::string>& tags, const std::string& title) {
  std::vector<TitleRun> runs;
  runs.reserve(tags.size() + 1);
  for (const auto& tag : tags) runs.push_back({"#" + tag + " ", true});
  runs.push_back({title, false});
  return runs;
}

}  // namespace kelvara
