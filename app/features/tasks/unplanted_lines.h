#pragma once

#include <deque>
#include <optional>
#include <string>

namespace kelvara {

class AppLocalizations;

// Add-bar lines whose planting failed, kept until each is back in the field. A line goes back
// at once into an empty field; a field that holds text is the person's own typing, so the line
// waits there, oldest first, until the field is empty again.
class UnplantedLines {
 public:
  // `typed` failed to plant. Returns the line that goes into the field now, if any.
  std::optional<std::string> failed(std::string typed, bool fieldEmpty);
  // The field is empty: the oldest waiting line, which goes back into it, if any.
  std::optional<std::string> takeForEmptyField();
  size_t waiting() const { return _waiting.size(); }

 private:
  std::deque<std::string> _waiting;
};

// The message of a failed plant: which todo, why, and whether the line waits for the field.
std::string unplantedMessage(const AppLocalizations& strings, const std::string& typed, const std::string& reason,
                             bool waits);

}  // namespace kelvara
