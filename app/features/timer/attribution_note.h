#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/data/local/task_row.h"

namespace kelvara {

// The user's choices on the attribution sheet, copied when it closes for the edit sheet and
// handed to the next opening, which starts from them.
struct AttributionDraft {
  std::vector<std::string> selectedIds;        // in the order chosen
  std::vector<std::string> markedCompleteIds;  // in the order marked
  bool futureExpanded = false;
  std::set<std::string> expandedParentIds;
  bool notLinked = false;
  // The note typed for each todo, also for todos no longer chosen; untrimmed.
  std::map<std::string, std::string> remarks;

  bool operator==(const AttributionDraft&) const = default;
};

// The note stored with the session: none without chosen todos or when no chosen todo has a
// note with more than blanks; else each chosen todo's tagged title (no tags for a sub-todo)
// followed at once by its note as typed, joined by " + ".
std::optional<std::string> composeAttributionNote(const std::vector<TaskRow>& tasks,
                                                  const std::map<std::string, std::string>& remarks);

}  // namespace kelvara
