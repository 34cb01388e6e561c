#pragma once

#include "app/base/event_stream.h"
#include "app/base/scheduler.h"
#include "app/base/time.h"

namespace kelvara {

class Clock;

// The shell's tab position: a selected index and an animation value that moves continuously
// towards it (fractional during a change, as the bottom bar and the page view show it).
// Animations run on the given clock and scheduler.
class TabController {
 public:
  static constexpr Micros kAnimationDuration = std::chrono::milliseconds(300);
  static constexpr Micros kFrameInterval = std::chrono::milliseconds(16);

  TabController(int length, int initialIndex, const Clock& clock, Scheduler& scheduler);

  int length() const { return _length; }
  int index() const { return _index; }
  double animationValue() const { return _value; }
  bool animating() const { return _frames.active(); }

  // Selects `index` (clamped) and animates there from where the value is now.
  void animateTo(int index);
  // Follows a drag: the value without animation, clamped to the tabs.
  void setDragValue(double value);
  // Ends a drag: animates to the nearest tab.
  void settleDrag();

  // After every change of index or value.
  EventStream<>& changes() { return _changes; }

 private:
  void _onFrame();

  int _length;
  int _index;
  double _value;
  double _from = 0;
  Instant _start{};
  const Clock& _clock;
  Scheduler& _scheduler;
  TimerHandle _frames;
  EventStream<> _changes;
};

}  // namespace kelvara
