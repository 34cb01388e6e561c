#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <vector>

#include "app/base/event_stream.h"
#include "app/features/timer/timer_state.h"

namespace kelvara {

class PaintedIcon;
class ScreenContext;

// The timer tab: the phase, a ring filling up as the period runs with the remaining time and
// the counters inside, the controls, and today's finished pomodoros. Each part follows only
// the part of the timer and counts it shows, so a tick repaints only the time and the ring.
// It changes the timer only through the engine.
class TimerScreen : public Gtk::ScrolledWindow {
 public:
  explicit TimerScreen(ScreenContext& context);
  ~TimerScreen() override;

  Gtk::Label& phaseLabel() { return _phaseLabel; }
  Gtk::Label& timeLabel() { return _time; }
  Gtk::Label& counterLabel() { return _counters; }
  Gtk::DrawingArea& ring() { return _ring; }
  double shownProgress() const { return _progress; }
  // The control buttons, left to right.
  std::vector<Gtk::Button*> buttons() const;
  Gtk::Widget& todayPill() { return _pill; }
  Gtk::Label& todayPillLabel() { return _pillLabel; }

 private:
  void _showPhase();
  void _showCounters();
  void _showButtons(TimerStatus status, TimerPhase phase);
  void _showPill();
  void _onAction(int action);
  bool _drawRing(const Cairo::RefPtr<Cairo::Context>& cr);

  ScreenContext& _context;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  TimerPhase _phase = TimerPhase::work;
  double _progress = 1.0;

  Gtk::Box _column{Gtk::ORIENTATION_VERTICAL, 24};
  Gtk::Box _header{Gtk::ORIENTATION_HORIZONTAL, 10};
  std::unique_ptr<PaintedIcon> _tomato;
  std::unique_ptr<PaintedIcon> _cup;
  Gtk::Label _phaseLabel;
  Gtk::Overlay _clock;
  Gtk::DrawingArea _ring;
  Gtk::Box _clockText{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label _time;
  Gtk::Label _counters;
  Gtk::FlowBox _controls;
  std::vector<std::unique_ptr<Gtk::Button>> _buttons;
  Gtk::EventBox _pill;
  Gtk::Box _pillBox{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::DrawingArea _fire;
  Gtk::Label _pillLabel;
  std::vector<Subscription> _watches;
};

}  // namespace kelvara
