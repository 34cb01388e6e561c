#pragma once

#include <gtkmm.h>

#include <exception>
#include <functional>

#include "app/shell/startup_failure.h"

namespace kelvara {

struct RunningApp;

// Renders a start-up failure: what failed, the data file and that it was left alone, what to
// do, the error's own text under "Details", and a button that closes the window.
class StartupFailureScreen : public Gtk::ScrolledWindow {
 public:
  StartupFailureScreen(const StartupFailureView& view, std::function<void()> close);

  const Gtk::Label& heading() const { return _heading; }
  const Gtk::Label& cause() const { return _cause; }
  const Gtk::Label& filePath() const { return _filePath; }
  const Gtk::Label& leftAsItWas() const { return _leftAsItWas; }
  const Gtk::Label& advice() const { return _advice; }
  Gtk::Expander& detailsExpander() { return _detailsExpander; }
  Gtk::Button& closeButton() { return _close; }

 private:
  Gtk::Box _content{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Image _icon;
  Gtk::Label _heading;
  Gtk::Label _cause;
  Gtk::Box _fileCard{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Label _fileLabel;
  Gtk::Label _filePath;
  Gtk::Label _leftAsItWas;
  Gtk::Label _advice;
  Gtk::Expander _detailsExpander;
  Gtk::Label _details;
  Gtk::Button _close;
  std::function<void()> _onClose;
};

// Shows `error` in the run's window in place of the program: the device's language, the theme
// the desktop prefers, the window at its usual size. Closing the window ends the run, with
// status 1. Made once, when start-up has failed; what it makes lives in `app`.
void showStartupFailure(RunningApp& app, std::exception_ptr error);

}  // namespace kelvara
