#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/base/time.h"
#include "app/core/home_widget/home_widget_bridge.h"
#include "app/data/local/task_row.h"
#include "app/features/timer/timer_state.h"

namespace kelvara {

// The keys of the widget's data, all texts.
namespace home_widget_keys {
inline constexpr const char* kTaskRows = "task_rows";
inline constexpr const char* kTimerStatus = "timer_status";
inline constexpr const char* kTimerPhase = "timer_phase";
inline constexpr const char* kTimerTitle = "timer_title";
inline constexpr const char* kTimerEndAtMillis = "timer_end_at_millis";
inline constexpr const char* kTimerRemainingSeconds = "timer_remaining_seconds";
// Written by the widget: the ids of the todos it shows with their sub-todos.
inline constexpr const char* kExpandedParentIds = "expanded_parent_ids";
}  // namespace home_widget_keys

// The ids of a stored `expanded_parent_ids` text: the text members of a JSON array. Anything
// else (none, "", malformed JSON, another JSON type) is the empty set.
std::set<std::string> parseExpandedParentIds(const std::optional<std::string>& text);

// The JSON array text of the widget's rows. Each top-level todo of `activeTodos`, in order,
// with the counts of its sub-todos taken from `allTodos` (from `activeTodos` when that is
// empty; deleted ones left out); an expanded one is followed by its sub-todos of
// `activeTodos`. Then the sub-todos of `activeTodos` whose parent is not listed.
std::string homeWidgetTaskRows(const std::vector<TaskRow>& activeTodos, const std::vector<TaskRow>& allTodos,
                               const std::set<std::string>& expandedParentIds);

// Writes the rows and the timer's state for the widget, then asks it to redraw. The first
// bridge call reads the expanded ids; without a widget plugin it raises
// engine::MissingPluginError, and so does this.
Task<void> pushHomeWidgetData(HomeWidgetBridge bridge, std::vector<TaskRow> activeTodos,
                              std::vector<TaskRow> allTodos, TimerState timerState,
                              std::shared_ptr<const Clock> clock);

}  // namespace kelvara
