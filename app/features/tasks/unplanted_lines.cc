/*
 * Keeps add-bar lines that failed to plant in a first-in, first-out queue, and builds the
 * localized message for such a failure; failed() and takeForEmptyField() both hand back the oldest
 * waiting line.
 */
#include "app/features/tasks/unplanted_lines.h"

#include "app/base/utf8_text.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {

std::optional<std::string> UnplantedLines::failed(std::string typed, bool fieldEmpty) {
  // The new line is queued before anything is taken, so an empty field gets the oldest line: with
  // "a" waiting, "b" failing into an empty field returns "a" and leaves "b" waiting.
  _waiting.push_back(std::move(typed));
  if (!fieldEmpty) return std::nullopt;
  return takeForEmptyField();
}

std::optional<std::string> UnplantedLines::takeForEmptyField() {
  if (_waiting.empty()) return std::nullopt;
  std::string line = std::move(_waiting.front());
  _waiting.pop_front();
  return line;
}

std::string unplantedMessage(const AppLocalizations& strings, const std::string& typed, const std::string& reason,
                             bool waits) {
  const std::string title = trimWhitespace(typed);
  if (isChineseStrings(strings)) {
    return "“" + title + "”没有埋下：" + reason + (waits ? "。输入框清空后它会自动填回。" : "");
  }
  return "“" + title + "” was not planted: " + reason + (waits ? ". It comes back once the field is empty." : "");
}

}  // namespace kelvara
