/*
 * Derives list views from the task repository's query stream. taskListProvider resubscribes
 * whenever the signed-in user or the repository changes. activeTasksProvider filters the list's
 * current value, and knownTagsProvider ranks its tags with rankTags. Both derived providers give
 * empty vectors while the list has no current value.
 */
#include "app/data/repositories/task_list_providers.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/base/utf8_text.h"
#include "app/data/repositories/query_streams.h"
#include "app/data/repositories/task_providers.h"

namespace kelvara {
namespace {

// The text as UTF-16 code units: tags with equal counts are ordered by these.
std::u16string utf16Units(std::string_view text) {
  std::u16string units;
  for (size_t i = 0; i < text.size();) {
    const CodePoint cp = decodeCodePoint(text, i);
    i += cp.length;
    // Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD83D and 0xDE00.
    if (cp.value >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((cp.value - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp.value - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp.value));
    }
  }
  return units;
}

}  // namespace

const StreamProvider<std::vector<TaskRow>> taskListProvider{
    "taskList", [](Ref& ref) {
      const std::optional<std::string> owner = watchSignedInUserId(ref);
      std::shared_ptr<TaskRepository> tasks = ref.watch(taskRepoProvider);
      return streamOfQuery(tasks, tasks->watchAll(owner));
    }};

const Provider<std::vector<TaskRow>> activeTasksProvider{
    "activeTasks", [](Ref& ref) {
      std::vector<TaskRow> open;
      const auto& list = ref.watch(taskListProvider).current();
      if (!list) return open;
      for (const TaskRow& task : *list) {
        if (!task.isCompleted && !task.deletedAt) open.push_back(task);
      }
      return open;
    }};

std::vector<std::string> rankTags(const std::vector<TaskRow>& tasks) {
  std::map<std::string, int64_t> counts;
  for (const TaskRow& task : tasks) {
    if (task.deletedAt) continue;
    std::vector<std::string> tags = TaskRepository::decodeTags(task.tags);
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());  // one per todo
    for (const std::string& tag : tags) ++counts[tag];
  }
  struct Ranked {
    std::string tag;
    std::u16string units;
    int64_t count;
  };
  std::vector<Ranked> ranked;
  for (auto& [tag, count] : counts) ranked.push_back({tag, utf16Units(tag), count});
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    // Ties compare UTF-16 units, not bytes. An emoji (0xD83D…) therefore sorts before U+FF01
    // (0xFF01), although its UTF-8 bytes (F0…) come after EF BC 81.
    return a.count != b.count ? a.count > b.count : a.units < b.units;
  });
  std::vector<std::string> result;
  result.reserve(ranked.size());
  for (Ranked& r : ranked) result.push_back(std::move(r.tag));
  return result;
}

const Provider<std::vector<std::string>> knownTagsProvider{
    "knownTags", [](Ref& ref) {
      const auto& list = ref.watch(taskListProvider).current();
      return list ? rankTags(*list) : std::vector<std::string>();
    }};

}  // namespace kelvara
