/*
 * Builds a confirmation card from a Prompt, hands it to the DialogHost and returns the index of
 * the button pressed. Each button's click finishes its captured copy of the ModalResult with that
 * button's position in prompt.buttons. The card and that result go to present, and ask returns
 * present's awaited answer.
 */
#include "app/core/ui/prompter.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>

#include "app/base/log.h"
#include "app/core/theme_css.h"
#include "app/core/ui/dialog_host.h"

namespace kelvara {
namespace {

// Maps each style to theme classes. The error style joins the text look with the stock
// destructive-action class and the theme's error class.
void styleButton(Gtk::Button& button, PromptButtonStyle style) {
  auto context = button.get_style_context();
  switch (style) {
    case PromptButtonStyle::filled:
      context->add_class(theme_class::filledButton);
      context->add_class("suggested-action");
      break;
    case PromptButtonStyle::outlined:
      context->add_class(theme_class::outlinedButton);
      break;
    case PromptButtonStyle::text:
      context->add_class(theme_class::textButton);
      break;
    case PromptButtonStyle::error:
      context->add_class(theme_class::textButton);
      context->add_class("destructive-action");
      context->add_class(theme_class::error);
      break;
  }
}

}  // namespace

Task<std::optional<int>> Prompter::ask(Prompt prompt) {
  ModalResult<int> result;
  // The card belongs to this coroutine while the dialog is shown and is freed once ask returns.
  // Its children are managed and go with it.
  auto card = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  card->set_name("prompt");
  card->set_size_request(280, -1);
  card->set_margin_start(24);
  card->set_margin_end(24);
  card->set_margin_top(24);
  card->set_margin_bottom(16);

  // A prompt may come without a title or without a text; an empty one takes no row.
  auto addLine = [&card](const std::string& line, TextStyleRole role, const char* name) -> Gtk::Label* {
    if (line.empty()) return nullptr;
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_name(name);
    label->set_text(line);
    label->set_xalign(0);
    label->set_line_wrap(true);
    // With wrapping on, the 32-character cap keeps long texts wrapping within the card rather than
    // stretching it.
    label->set_max_width_chars(32);
    label->get_style_context()->add_class(textStyleClass(role));
    card->pack_start(*label, Gtk::PACK_SHRINK);
    return label;
  };
  if (auto* title = addLine(prompt.title, TextStyleRole::titleLarge, "prompt-title"))
    title->get_style_context()->add_class("title");
  addLine(prompt.text, TextStyleRole::bodyMedium, "prompt-text");
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  for (size_t i = 0; i < prompt.buttons.size(); ++i) {
    auto* button = Gtk::make_managed<Gtk::Button>(prompt.buttons[i].label);
    styleButton(*button, prompt.buttons[i].style);
    // The index is copied as an int when the handler is connected, so the third button finishes
    // the result with 2.
    button->signal_clicked().connect([result, index = static_cast<int>(i)] { result.finish(index); });
    buttons->pack_start(*button, Gtk::PACK_SHRINK);
  }
  card->pack_start(*buttons, Gtk::PACK_SHRINK);
  card->show_all();

  DialogOptions options;
  options.dismissible = prompt.dismissible;
  options.name = "prompt-layer";
  auto shown = _dialogs.present(*card, result, options);
  co_return co_await std::move(shown);
}

}  // namespace kelvara
