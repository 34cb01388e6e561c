#include "app/features/timer/attribution_note.h"

#include "app/base/utf8_text.h"
#include "app/core/tagged_title.h"
#include "app/data/repositories/task_repository.h"

namespace kelvara {

std::optional<std::string> composeAttributionNote(const std::vector<TaskRow>& tasks,
                                                  const std::map<std::string, std::string>& remarks) {
  auto remarkOf = [&](const TaskRow& task) -> std::string {
    auto found = remarks.find(task.id);
    return found == remarks.end() ? std::string() : found->second;
  };
  bool anyNote = false;
  // Only trimmed text decides whether any note exists; a remark of blanks alone counts as none,
  // though below it is still appended as typed.
  for (const auto& task : tasks) anyNote = anyNote || !trimWhitespace(remarkOf(task)).empty();
  if (!anyNote) return std::nullopt;

  std::string note;
  for (size_t i = 0; i < tasks.size(); ++i) {
    const TaskRow& task = tasks[i];
    if (i > 0) note += " + ";
    note += tagPrefixedPlain(task.parentId.has_value(), TaskRepository::decodeTags(task.tags), task.title);
    // The note follows the title with no separator: titles A and B with remarks " fix" and none
    // give "A fix + B".
    note += remarkOf(task);
  }
  return note;
}

}  // namespace kelvara
