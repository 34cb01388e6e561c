#include "app/base/glib_scheduler.h"

#include <glib.h>

#include <algorithm>

#include "app/base/log.h"

namespace kelvara {
namespace {

guint toMilliseconds(Micros delay) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Micros(0))).count();
  return static_cast<guint>(std::min<int64_t>(ms, G_MAXUINT32 / 2));
}

// State shared by a handle and the GLib source(s) that serve it. The source keeps its own
// reference, so cancelling from inside the callback never frees what is running.
class GLibTimer final : public TimerControl, public std::enable_shared_from_this<GLibTimer> {
 public:
  GLibTimer(const Clock& clock, Micros maxChunk, std::function<void()> fn)
      : _clock(clock), _maxChunk(maxChunk), _fn(std::move(fn)) {}

  ~GLibTimer() override { detach(); }

  void armOnce(Instant due) {
    _due = due;
    _periodic = false;
    armChunk();
  }

  // A short delay counts elapsed time only: setting the wall clock back an hour must not
  // hold a 300 ms debounce for an hour.
  void armElapsed(Micros delay) {
    _periodic = false;
    _elapsedOnly = true;
    attach(toMilliseconds(delay));
  }

  void armEvery(Micros period) {
    _periodic = true;
    attach(toMilliseconds(period));
  }

  void cancel() override {
    _cancelled = true;
    detach();
  }
  bool active() const override { return !_cancelled && _sourceId != 0; }

 private:
  struct SourceRef {
    std::shared_ptr<GLibTimer> timer;
  };

  void armChunk() {
    const Micros remaining = _due - _clock.now();
    attach(toMilliseconds(std::min(remaining, _maxChunk)));
  }

  void attach(guint ms) {
    auto* ref = new SourceRef{shared_from_this()};
    _sourceId = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &GLibTimer::onTimeout, ref,
                                   [](gpointer data) { delete static_cast<SourceRef*>(data); });
  }

  void detach() {
    if (_sourceId != 0) {
      const guint id = _sourceId;
      _sourceId = 0;
      g_source_remove(id);
    }
  }

  static gboolean onTimeout(gpointer data) {
    std::shared_ptr<GLibTimer> self = static_cast<SourceRef*>(data)->timer;
    return self->fire();
  }

  gboolean fire() {
    if (_cancelled) return G_SOURCE_REMOVE;
    if (_periodic) {
      runGuarded("timer", _fn);
      return _cancelled ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }
    // This source ends here either way; a later chunk gets a source of its own.
    _sourceId = 0;
    if (!_elapsedOnly && _clock.now() < _due) {
      armChunk();
      return G_SOURCE_REMOVE;
    }
    _cancelled = true;
    // A fired one-shot keeps nothing its callback captured, even while its handle lives on.
    const std::function<void()> fn = std::move(_fn);
    runGuarded("timer", fn);
    return G_SOURCE_REMOVE;
  }

  const Clock& _clock;
  Micros _maxChunk;
  std::function<void()> _fn;
  Instant _due{};
  bool _periodic = false;
  bool _elapsedOnly = false;
  bool _cancelled = false;
  guint _sourceId = 0;
};

}  // namespace

GLibScheduler::GLibScheduler(const Clock& clock, Micros maxChunk) : _clock(clock), _maxChunk(maxChunk) {}

TimerHandle GLibScheduler::after(Micros delay, std::function<void()> fn) {
  if (delay > _maxChunk) return at(_clock.now() + delay, std::move(fn));
  auto timer = std::make_shared<GLibTimer>(_clock, _maxChunk, std::move(fn));
  timer->armElapsed(delay);
  return TimerHandle(timer);
}

TimerHandle GLibScheduler::at(Instant due, std::function<void()> fn) {
  auto timer = std::make_shared<GLibTimer>(_clock, _maxChunk, std::move(fn));
  timer->armOnce(due);
  return TimerHandle(timer);
}

TimerHandle GLibScheduler::every(Micros period, std::function<void()> fn) {
  auto timer = std::make_shared<GLibTimer>(_clock, _maxChunk, std::move(fn));
  timer->armEvery(period);
  return TimerHandle(timer);
}

void GLibScheduler::post(std::function<void()> fn, PostPriority priority) {
  postToMainLoop(std::move(fn), priority);
}

namespace {

int glibPriorityOf(PostPriority priority) {
  switch (priority) {
    case PostPriority::high:
      return G_PRIORITY_HIGH;
    case PostPriority::normal:
      return G_PRIORITY_DEFAULT;
    case PostPriority::idle:
      return G_PRIORITY_DEFAULT_IDLE;
  }
  return G_PRIORITY_DEFAULT;
}

}  // namespace

void postToMainLoop(std::function<void()> fn, PostPriority priority, const char* context) {
  struct Posted {
    std::function<void()> fn;
    const char* context;
  };
  g_idle_add_full(
      glibPriorityOf(priority),
      [](gpointer data) -> gboolean {
        const auto& posted = *static_cast<Posted*>(data);
        runGuarded(posted.context, posted.fn);
        return G_SOURCE_REMOVE;
      },
      new Posted{std::move(fn), context}, [](gpointer data) { delete static_cast<Posted*>(data); });
}

}  // namespace kelvara
