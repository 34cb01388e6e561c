#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/base/time.h"

namespace kelvara {

// The plain values the warehouse hands to its charts and rows; nothing here knows GTK.

// One slot of the line chart.
struct ChartBucket {
  std::string label;  // may hold line breaks (a week's label has three lines)
  double value = 0;   // the bucket's pomodoros
  bool isFuture = false;
  bool isCurrent = false;

  bool operator==(const ChartBucket&) const = default;
};

// One bar of the tag chart: the pomodoros counted for a tag; no tag stands for the
// pomodoros of untagged todos.
struct TagSlice {
  std::optional<std::string> tag;  // without "#"
  int count = 0;

  bool operator==(const TagSlice&) const = default;
};

// One of a period's top todos.
struct RankRow {
  int rank = 0;  // from 1
  std::string title;
  int count = 0;  // pomodoros of the period counted for the todo
  Instant createdAt{};
  std::optional<Instant> completedAt;
  bool isCompleted = false;
  std::optional<std::string> parentTitle;  // a sub-todo whose parent is loaded
  std::vector<std::string> parentTags;
  std::vector<std::string> tags;  // the todo's own; empty for a sub-todo

  bool operator==(const RankRow&) const = default;
};

}  // namespace kelvara
