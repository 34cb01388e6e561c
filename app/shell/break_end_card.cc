/*
 * Shows a modal card over the view's overlay when a break ends, offering to rest more or to start
 * the next pomodoro. show adds the dimmed backdrop to the overlay and focuses the start button.
 * Each button runs its asynchronous action, one at a time, then closes the card, which removes the
 * backdrop and sets _closed. The card must be owned by a shared_ptr, since _run holds it through
 * shared_from_this while the action runs.
 */
#include "app/shell/break_end_card.h"

#include "app/base/log.h"
#include "app/core/theme_css.h"
#include "app/l10n/app_localizations_zh.h"
#include "engine/view.h"

namespace kelvara {

BreakEndTexts BreakEndTexts::of(const AppLocalizations& strings) {
  // Chinese strings get the Chinese set and all others English; the order is title, message, rest
  // button, start button.
  if (isChineseStrings(strings)) return {"休息结束", "准备好开始下一个番茄了吗?", "再休息一会儿", "开始下一个番茄"};
  return {"Break finished", "Ready for the next pomodoro?", "Rest a bit more", "Start next pomodoro"};
}

BreakEndCard::BreakEndCard(engine::View& view, const BreakEndTexts& texts, Action restAgain, Action startNext)
    : _view(view), _restAgain(std::move(restAgain)), _startNext(std::move(startNext)) {
  _title.set_text(texts.title);
  _title.set_xalign(0);
  _title.get_style_context()->add_class(textStyleClass(TextStyleRole::titleLarge));
  _message.set_text(texts.message);
  _message.set_xalign(0);
  _message.set_line_wrap(true);
  _message.get_style_context()->add_class(textStyleClass(TextStyleRole::bodyMedium));
  _rest.set_label(texts.restAgain);
  _rest.get_style_context()->add_class(theme_class::outlinedButton);
  _start.set_label(texts.startNext);
  _start.get_style_context()->add_class(theme_class::filledButton);
  _start.get_style_context()->add_class("suggested-action");
  _buttons.set_halign(Gtk::ALIGN_END);
  _buttons.pack_start(_rest, Gtk::PACK_SHRINK);
  _buttons.pack_start(_start, Gtk::PACK_SHRINK);
  _card.get_style_context()->add_class(theme_class::dialog);
  _card.get_style_context()->add_class(theme_class::card);
  _card.set_border_width(24);
  _card.set_margin_start(24);
  _card.set_margin_end(24);
  _card.set_valign(Gtk::ALIGN_CENTER);
  _card.set_halign(Gtk::ALIGN_FILL);
  _card.pack_start(_title, Gtk::PACK_SHRINK);
  _card.pack_start(_message, Gtk::PACK_SHRINK);
  _card.pack_start(_buttons, Gtk::PACK_SHRINK);
  _backdrop.add(_card);
  _backdrop.set_visible_window(true);
  // Translucent black over the whole overlay dims what lies behind the card.
  _backdrop.override_background_color(Gdk::RGBA("rgba(0,0,0,0.32)"));
  // Clicks beside the card and keys such as Escape stop here: only the buttons close it.
  _backdrop.signal_button_press_event().connect([](GdkEventButton*) { return true; });
  // Connected before the default handler, so Escape is consumed here; every other key goes on to
  // the card's widgets.
  _backdrop.signal_key_press_event().connect([](GdkEventKey* event) { return event->keyval == GDK_KEY_Escape; }, false);
  _rest.signal_clicked().connect([this] { _run(_restAgain); });
  _start.signal_clicked().connect([this] { _run(_startNext); });
}

// Removes the backdrop if it is still shown, so the overlay keeps no widget of a destroyed card.
BreakEndCard::~BreakEndCard() { close(); }

void BreakEndCard::show() {
  // A second show while open does nothing, so the backdrop is added only once.
  if (_open) return;
  _open = true;
  gtk_overlay_add_overlay(_view.overlay(), GTK_WIDGET(_backdrop.gobj()));
  _backdrop.show_all();
  _start.grab_focus();
}

void BreakEndCard::close() {
  if (!_open) return;
  _open = false;
  // Removes the backdrop from its current parent; when it has none, only the flag and _closed
  // change.
  if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(_backdrop.gobj()))) {
    gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(_backdrop.gobj()));
  }
  // _closed is set on every close from the open state, the destructor's included.
  _closed.setValue();
}

void BreakEndCard::_run(const Action& action) {
  // Clicks are dropped while an action runs or after the card has closed.
  if (_busy || !_open) return;  // one action at a time
  _busy = true;
  // self and action are taken by value, so both outlive the click handler for the whole coroutine;
  // a failing action is logged and the card still closes.
  auto run = [](std::shared_ptr<BreakEndCard> self, Action action) -> Task<void> {
    try {
      co_await action();
    } catch (...) {
      debugLog("Break-end action failed: " + describeCurrentException());
    }
    self->_busy = false;
    self->close();
  };
  detach(run(shared_from_this(), action), "Break-end dialog");
}

}  // namespace kelvara
