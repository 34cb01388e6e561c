#pragma once

#include <string>
#include <vector>

namespace kelvara {

// A todo's title with its tags in front, each as "#" + tag + " ", the one way titles with
// tags are shown. Plain form for notification bodies and notes: sub-todos show no tags.
std::string tagPrefixedPlain(bool isSubtask, const std::vector<std::string>& tags, const std::string& title);

// Styled form, independent of any toolkit: runs of text, each either in the base style or
// in the tag style (the base style with the tag colour and semi-bold weight, 600).
struct TitleRun {
  std::string text;
  bool isTag;
};
inline constexpr int kTagFontWeight = 600;
std::vector<TitleRun> tagPrefixedTitleRuns(const std::vector<std::string>& tags, const std::string& title);

}  // namespace kelvara
