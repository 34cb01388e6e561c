#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include <string>
#include <vector>

#include "app/base/scheduler.h"
#include "app/base/time.h"
#include "app/core/color.h"
#include "app/core/notifications/in_app_message_host.h"

namespace kelvara {

struct TitleRun;

// The root view's line of short messages at the bottom of the window: one line of styled runs
// shown for the given time (timed on the given scheduler), cut with an ellipsis. A new message
// replaces the one showing. Place widget() in the view's overlay layer.
class MessageBar final : public InAppMessageHost {
 public:
  explicit MessageBar(Scheduler& scheduler);
  ~MessageBar() override;
  MessageBar(const MessageBar&) = delete;
  MessageBar& operator=(const MessageBar&) = delete;

  Gtk::Widget& widget() { return _revealer; }

  bool isMounted() const override;
  void showMessage(const std::vector<TitleRun>& runs, Micros duration) override;
  // A plain one-run message.
  void showText(const std::string& text, Micros duration);
  void hideMessage();

  // Whether a message is showing, and its text.
  bool showing() const { return _revealer.get_reveal_child(); }
  std::string text() const { return _label.get_text(); }

  // The colour of tag runs (the theme's primary).
  void setTagColor(Color color) { _tagColor = color; }

 private:
  Scheduler& _scheduler;
  Gtk::Revealer _revealer;
  Gtk::EventBox _surface;
  Gtk::Label _label;
  TimerHandle _hideTimer;
  Color _tagColor = Color(0xFF1E88E5);
};

}  // namespace kelvara
