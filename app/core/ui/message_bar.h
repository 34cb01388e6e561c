#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/event_stream.h"
#include "app/base/scheduler.h"
#include "app/base/time.h"
#include "app/core/color.h"
#include "app/core/notifications/in_app_message_host.h"

namespace kelvara {

struct TitleRun;

// The root view's short messages at the bottom of the window: styled runs shown for the given
// time (timed on the given scheduler), wrapped onto up to three lines and cut with an ellipsis
// after them. A new message replaces the one showing. Place widget() in the view's overlay
// layer: above the bottom bar while nothing lies over the view, at the window's bottom edge
// while a sheet or dialog does; roomChanges() tells how much of the window's bottom it takes,
// for the layers to keep their content above it.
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

  // The height at the window's bottom that a message showing over a sheet or dialog takes,
  // gaps included; 0 while none shows. Announced on every change.
  int room() const { return _room; }
  EventStream<int>& roomChanges() { return _roomChanges; }

  // The colour of tag runs (the theme's primary).
  void setTagColor(Color color) { _tagColor = color; }

 private:
  // Places the bar in the overlay it is a child of (none: nothing to do).
  void _watchOverlay(bool stop = false);
  void _place(GtkWidget* overlay, GdkRectangle* area);
  // The card's height at the overlay's width, 0 without an overlay.
  int _cardHeight() const;
  void _setRoom(int room);

  Scheduler& _scheduler;
  GtkWidget* _overlay = nullptr;  // weak
  gulong _placeHandler = 0;
  Gtk::Revealer _revealer;
  Gtk::EventBox _surface;
  Gtk::Label _label;
  TimerHandle _hideTimer;
  Color _tagColor = Color(0xFF1E88E5);
  int _room = 0;
  EventStream<int> _roomChanges;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kelvara
