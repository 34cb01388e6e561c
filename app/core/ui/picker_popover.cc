/*
 * Builds the popover around the caller's body and turns how it ends into one awaited bool. OK,
 * Cancel and the popover's closed signal each finish the shared ModalResult with true or false.
 * The destructor also finishes it with false before it takes the popover down.
 */
#include "app/core/ui/picker_popover.h"

#include "app/core/theme_css.h"

namespace kelvara {

PickerPopover::PickerPopover(Gtk::Widget& anchor, Gtk::Widget& body, const std::string& okLabel,
                             const std::string& cancelLabel, const std::string& name)
    : _popover(anchor), _cancel(cancelLabel), _ok(okLabel) {
  _popover.set_name(name);
  _popover.set_modal(true);
  _popover.set_position(Gtk::POS_BOTTOM);
  _box.set_margin_start(12);
  _box.set_margin_end(12);
  _box.set_margin_top(12);
  _box.set_margin_bottom(12);
  _box.pack_start(body, Gtk::PACK_SHRINK);
  _buttons.set_halign(Gtk::ALIGN_END);
  _cancel.set_name(name + "-cancel");
  _cancel.get_style_context()->add_class(theme_class::textButton);
  _ok.set_name(name + "-ok");
  _ok.get_style_context()->add_class(theme_class::filledButton);
  _ok.get_style_context()->add_class("suggested-action");
  _buttons.pack_start(_cancel, Gtk::PACK_SHRINK);
  _buttons.pack_start(_ok, Gtk::PACK_SHRINK);
  _box.pack_start(_buttons, Gtk::PACK_SHRINK);
  _popover.add(_box);
  _box.show_all();

  _ok.signal_clicked().connect([this] { _result.finish(true); });
  _cancel.signal_clicked().connect([this] { _result.finish(false); });
  // Escape, a click outside, the anchor going away: no value.
  _popover.signal_closed().connect([this] { _result.finish(false); });
  _popover.popup();
}

PickerPopover::~PickerPopover() {
  _result.finish(false);
  _popover.popdown();
  _box.remove(_buttons);
  _popover.remove();
}

Task<bool> PickerPopover::chosen() { return _wait(_result); }

// Takes the result by value, so the coroutine holds its own ModalResult rather than a reference to
// the member. A result that ends with no value reads as false.
Task<bool> PickerPopover::_wait(ModalResult<bool> result) {
  auto value = co_await result;
  co_return value.value_or(false);
}

}  // namespace kelvara
