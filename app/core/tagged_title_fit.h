#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/core/tagged_title.h"

namespace kelvara {

// How many characters of the title stay visible before any tag is shown whole.
inline constexpr size_t kTitleKeptCharacters = 10;

// The width in pixels `text` takes on screen, in the tag style or the title's.
using TitleMeasure = std::function<int(const std::string& text, bool isTag)>;

// A tagged title for one line `width` pixels wide. All tags stay when the title keeps room for
// its first kTitleKeptCharacters characters (and an ellipsis) behind them; otherwise the tags
// give way: as many whole tags as fit, the rest counted ("#work +2 "), else the first tag cut
// ("#工作… +2 "), else no tags at all. The title itself is never shortened here: the line's
// ellipsis cuts its end.
std::vector<TitleRun> tagPrefixedTitleRunsFitting(const std::vector<std::string>& tags, const std::string& title,
                                                  int width, const TitleMeasure& measure);

}  // namespace kelvara
