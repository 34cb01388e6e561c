#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>

#include <string>

#include "app/base/task.h"
#include "app/core/ui/modal_result.h"

namespace kelvara {

// A modal popover on `anchor` holding `body` above right-aligned Cancel and OK buttons: the
// frame of the date and time pickers. It pops up when made and down when dropped.
class PickerPopover {
 public:
  PickerPopover(Gtk::Widget& anchor, Gtk::Widget& body, const std::string& okLabel, const std::string& cancelLabel,
                const std::string& name);
  ~PickerPopover();
  PickerPopover(const PickerPopover&) = delete;
  PickerPopover& operator=(const PickerPopover&) = delete;

  // True once OK is pressed; false for Cancel, Escape or a click outside.
  Task<bool> chosen();
  Gtk::Button& okButton() { return _ok; }

 private:
  static Task<bool> _wait(ModalResult<bool> result);

  Gtk::Popover _popover;
  Gtk::Box _box{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box _buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _cancel;
  Gtk::Button _ok;
  ModalResult<bool> _result;
};

}  // namespace kelvara
