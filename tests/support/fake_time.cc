/*
 * Runs timers on a virtual clock that moves only when the test calls advance(), jump() or
 * setNow(). Each armed timer is a shared Entry in one vector, and the handle given out holds only
 * a weak pointer to it through Control, so cancelling marks the entry and lets it be dropped
 * later. advance() keeps choosing the earliest due entry up to the target, with the arming
 * sequence number breaking ties. Before each callback it sets "now", re-arms or retires the entry,
 * and afterwards drains the real main loop. Posted work goes straight to the GLib main loop.
 */
#include "tests/support/fake_time.h"

#include <glib.h>

#include <algorithm>
#include <ctime>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/base/run_loop.h"

namespace kelvara::testing {

struct FakeTime::Entry {
  Instant due;
  uint64_t seq;
  // A zero period marks a one-shot timer; a positive one makes it repeat.
  Micros period{0};
  bool cancelled = false;
  std::function<void()> fn;
};

class FakeTime::Control final : public TimerControl {
 public:
  explicit Control(std::shared_ptr<Entry> entry) : _entry(std::move(entry)) {}
  void cancel() override {
    if (auto e = _entry.lock()) e->cancelled = true;
  }
  bool active() const override {
    auto e = _entry.lock();
    return e && !e->cancelled;
  }

 private:
  // The weak pointer lets a handle outlive its entry: once the entry is erased, active() is false
  // and cancel() does nothing.
  std::weak_ptr<Entry> _entry;
};

FakeTime::FakeTime(Instant start) : _now(start) {}

TimerHandle FakeTime::after(Micros delay, std::function<void()> fn) {
  // A negative delay is clamped to zero, so the timer is due at the current time and fires on the
  // next advance().
  return at(_now + std::max(delay, Micros(0)), std::move(fn));
}

TimerHandle FakeTime::at(Instant due, std::function<void()> fn) {
  auto entry = std::make_shared<Entry>(Entry{due, _nextSeq++, Micros(0), false, std::move(fn)});
  _entries.push_back(entry);
  return TimerHandle(std::make_shared<Control>(entry));
}

TimerHandle FakeTime::every(Micros period, std::function<void()> fn) {
  // The first run comes one period after now, not at once.
  auto entry = std::make_shared<Entry>(Entry{_now + period, _nextSeq++, period, false, std::move(fn)});
  _entries.push_back(entry);
  return TimerHandle(std::make_shared<Control>(entry));
}

void FakeTime::post(std::function<void()> fn, PostPriority priority) { postToMainLoop(std::move(fn), priority); }

FakeTime::Entry* FakeTime::nextDue(Instant limit) {
  std::erase_if(_entries, [](const auto& e) { return e->cancelled; });
  Entry* best = nullptr;
  for (auto& e : _entries) {
    if (e->due > limit) continue;
    // For equal due times the lower sequence wins, so ties run in arming order.
    if (!best || e->due < best->due || (e->due == best->due && e->seq < best->seq)) best = e.get();
  }
  return best;
}

void FakeTime::advance(Micros delta) {
  const Instant target = _now + std::max(delta, Micros(0));
  drainMainLoop();
  while (Entry* entry = nextDue(target)) {
    // The maximum keeps "now" from moving backwards when an entry was due earlier than the current
    // time, for example after setNow().
    _now = std::max(_now, entry->due);
    std::shared_ptr<Entry> keep;
    for (auto& e : _entries)
      if (e.get() == entry) keep = e;
    // The entry is re-armed or retired before the callback runs, so a cancel from inside the
    // callback wins. The fresh sequence number sends a periodic timer behind others due at the
    // same time, e.g. period 10 ms fired at 20 ms is next due at 30 ms.
    if (keep->period > Micros(0)) {
      keep->due += keep->period;
      keep->seq = _nextSeq++;
    } else {
      keep->cancelled = true;
    }
    auto fn = keep->fn;  // the callback may cancel or re-arm its own handle
    runGuarded("fake timer", fn);
    drainMainLoop();
  }
  _now = std::max(_now, target);
  drainMainLoop();
}

size_t FakeTime::pendingTimers() const {
  return std::count_if(_entries.begin(), _entries.end(), [](const auto& e) { return !e->cancelled; });
}

namespace {
std::tm wallClock(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}
}  // namespace

Instant localInstant(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm = wallClock(year, month, day, hour, minute, second);
  // A tm_isdst of -1 lets mktime decide whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  return fromUnixSeconds(static_cast<int64_t>(mktime(&tm)));
}

Instant utcInstant(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm = wallClock(year, month, day, hour, minute, second);
  return fromUnixSeconds(static_cast<int64_t>(timegm(&tm)));
}

}  // namespace kelvara::testing
