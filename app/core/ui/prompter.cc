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
  auto card = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  card->set_name("prompt");
  card->set_size_request(280, -1);
  card->set_margin_start(24);
  card->set_margin_end(24);
  card->set_margin_top(24);
  card->set_margin_bottom(16);

  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_text(prompt.title);
  title->set_xalign(0);
  title->set_line_wrap(true);
  title->set_max_width_chars(32);
  title->get_style_context()->add_class("title");
  title->get_style_context()->add_class(textStyleClass(TextStyleRole::titleLarge));
  card->pack_start(*title, Gtk::PACK_SHRINK);
  if (!prompt.text.empty()) {
    auto* text = Gtk::make_managed<Gtk::Label>();
    text->set_text(prompt.text);
    text->set_xalign(0);
    text->set_line_wrap(true);
    text->set_max_width_chars(32);
    text->get_style_context()->add_class(textStyleClass(TextStyleRole::bodyMedium));
    card->pack_start(*text, Gtk::PACK_SHRINK);
  }
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  for (size_t i = 0; i < prompt.buttons.size(); ++i) {
    auto* button = Gtk::make_managed<Gtk::Button>(prompt.buttons[i].label);
    styleButton(*button, prompt.buttons[i].style);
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
