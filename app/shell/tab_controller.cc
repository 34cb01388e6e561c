/*
 * Keeps the selected tab and a fractional value that a 16 ms timer eases towards it over 300 ms.
 * Drags write the value directly and cancel the timer; settleDrag rounds and animates; each change
 * of index or value is announced on changes().
 */
#include "app/shell/tab_controller.h"

#include <algorithm>
#include <cmath>

#include "app/base/log.h"

namespace kelvara {

TabController::TabController(int length, int initialIndex, const Clock& clock, Scheduler& scheduler)
    : _length(length),
      _index(std::clamp(initialIndex, 0, length - 1)),
      _value(_index),
      _clock(clock),
      _scheduler(scheduler) {}

void TabController::animateTo(int index) {
  _index = std::clamp(index, 0, _length - 1);
  // Already at the tab: any animation stops and only the index change is announced.
  if (_value == _index) {
    _frames.cancel();
    _changes.emit();
    return;
  }
  _from = _value;
  _start = _clock.now();
  // A running timer is kept; resetting the start value and time turns it towards the new tab
  // mid-flight.
  if (!_frames.active()) {
    _frames = _scheduler.every(kFrameInterval, [this] { runGuarded("Tab animation", [this] { _onFrame(); }); });
  }
  _changes.emit();
}

void TabController::setDragValue(double value) {
  _frames.cancel();
  _value = std::clamp(value, 0.0, static_cast<double>(_length - 1));
  _changes.emit();
}

void TabController::settleDrag() { animateTo(static_cast<int>(std::lround(_value))); }

void TabController::_onFrame() {
  const double t = std::clamp(std::chrono::duration<double>(_clock.now() - _start).count() /
                                  std::chrono::duration<double>(kAnimationDuration).count(),
                              0.0, 1.0);
  // Cubic ease-out: at t = 0.5 eased is 0.875, so going from 0 to 2 the value is 1.75.
  const double eased = 1 - std::pow(1 - t, 3);  // ease out
  _value = _from + (_index - _from) * eased;
  if (t >= 1) {
    // Lands exactly on the index, so later equality checks against it hold.
    _value = _index;
    _frames.cancel();
  }
  _changes.emit();
}

}  // namespace kelvara
