#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/base/task.h"

namespace kelvara {

class DialogHost;

enum class PromptButtonStyle { filled, outlined, text, error };

struct PromptButton {
  std::string label;
  PromptButtonStyle style = PromptButtonStyle::text;
};

struct Prompt {
  std::string title;  // may be empty
  std::string text;   // may be empty
  std::vector<PromptButton> buttons;
  bool dismissible = true;
};

// Confirmations: a card with a title, a text and a row of buttons; a missing title or text
// leaves no empty row. Texts are shown as plain text, never as markup.
class Prompter {
 public:
  explicit Prompter(DialogHost& dialogs) : _dialogs(dialogs) {}

  // The index of the button pressed, or none when the prompt was dismissed.
  Task<std::optional<int>> ask(Prompt prompt);

 private:
  DialogHost& _dialogs;
};

}  // namespace kelvara
