#include "app/core/tray/sni_tray_icon_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/base/completion.h"
#include "app/base/glib_scheduler.h"
#include "app/core/tray/linux_sni_tray.h"

namespace kelvara {
namespace {

constexpr auto kFlashDuration = std::chrono::seconds(2);
constexpr int kFlashStep = 12;

std::string twoDigits(int step) { return (step < 10 ? "0" : "") + std::to_string(step); }

}  // namespace

// A flash under way: done when its two seconds pass or a later flash replaces it.
struct SniTrayIconService::Flash {
  Completion<bool> ended;  // true: replaced
};

int trayProgressStep(double progress) {
  if (!std::isfinite(progress)) return 0;
  // Clamped first, so that a wild progress cannot overflow the rounding.
  const long step = std::lround(std::clamp(progress, 0.0, 1.0) * 12);
  return static_cast<int>(std::clamp(step, 0L, 11L));
}

SniTrayIconService::SniTrayIconService(Scheduler& scheduler, TrayPictureTarget& tray)
    : _scheduler(scheduler), _tray(tray) {}

SniTrayIconService::~SniTrayIconService() {
  _alive.reset();
  _flashTimer.cancel();
  // A flash still waiting ends rather than hang on.
  if (auto flash = std::exchange(_flash, nullptr)) flash->ended.setValue(true);
}

SniTrayIconService& SniTrayIconService::instance() {
  struct Process {
    SystemClock clock;
    GLibScheduler scheduler{clock};
    SniTrayIconService service{scheduler, LinuxSniTray::instance()};
  };
  // Deliberately never destroyed: the timer engine may call it until the process ends.
  static Process* process = new Process();
  return process->service;
}

Task<void> SniTrayIconService::init() {
  std::weak_ptr<bool> alive = _alive;
  _enabled = true;
  co_await _setIcon("idle");
  if (!alive.expired()) _mode = Mode::idle;
}

Task<void> SniTrayIconService::update(double progress) { return _showStep(progress, Mode::work, "work_"); }

Task<void> SniTrayIconService::setBreak(double progress) { return _showStep(progress, Mode::rest, "break_"); }

Task<void> SniTrayIconService::_showStep(double progress, Mode mode, std::string prefix) {
  if (!_enabled || _mode == Mode::flash) co_return;
  const int step = trayProgressStep(progress);
  if (step == _lastIndex && _mode == mode) co_return;
  _lastIndex = step;
  _mode = mode;
  co_await _setIcon(prefix + twoDigits(step));
}

Task<void> SniTrayIconService::setIdle() {
  if (!_enabled || _mode == Mode::flash || _mode == Mode::idle) co_return;
  _mode = Mode::idle;
  _lastIndex = -1;
  co_await _setIcon("idle");
}

Task<void> SniTrayIconService::flashCompletion(std::function<void()> onDone, bool isWork) {
  if (!_enabled) co_return;
  std::weak_ptr<bool> alive = _alive;
  if (_flash) _endFlash(_flash, true);
  auto flash = std::make_shared<Flash>();
  _flash = flash;
  _mode = Mode::flash;
  _lastIndex = kFlashStep;
  co_await _setIcon((isWork ? "work_" : "break_") + twoDigits(kFlashStep));
  if (alive.expired() || _flash != flash) co_return;  // replaced while the picture loaded
  _flashTimer = _scheduler.after(kFlashDuration, [this, flash] { _endFlash(flash, false); });
  const bool replaced = co_await flash->ended;
  // A replaced flash ends here, quietly: its onDone is the newer flash's to skip.
  if (replaced || alive.expired()) co_return;
  _mode = std::nullopt;
  _lastIndex = -1;
  if (onDone) onDone();
}

void SniTrayIconService::_endFlash(std::shared_ptr<Flash> flash, bool replaced) {
  if (_flash != flash) return;
  _flash.reset();
  _flashTimer.cancel();
  flash->ended.setValue(replaced);
}

Task<void> SniTrayIconService::_setIcon(std::string name) {
  co_await _tray.setIconAsset("assets/tray/" + name + ".png");
}

}  // namespace kelvara
