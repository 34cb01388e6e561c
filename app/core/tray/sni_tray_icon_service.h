#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/scheduler.h"
#include "app/base/task.h"
#include "app/core/tray/tray_picture_target.h"
#include "app/core/tray_icon_service.h"

namespace kelvara {

// Chooses the tray picture from the timer: "idle", "work_00"…"work_11" and "break_00"…
// "break_11" for twelfths of a period, "work_12"/"break_12" for the two-second flash at a
// period's end. A picture goes to the tray only when the step or the mode changes, so a
// period makes at most 13 changes. Disabled (every operation does nothing) until init().
class SniTrayIconService final : public TrayIconService {
 public:
  SniTrayIconService(Scheduler& scheduler, TrayPictureTarget& tray);
  ~SniTrayIconService() override;
  SniTrayIconService(const SniTrayIconService&) = delete;
  SniTrayIconService& operator=(const SniTrayIconService&) = delete;

  // The process-wide service, on the main loop and the process-wide tray.
  static SniTrayIconService& instance();

  // Enables the service and shows "idle". Start-up calls it once the tray is set up.
  Task<void> init() override;

  Task<void> update(double progress) override;
  Task<void> setBreak(double progress) override;
  Task<void> setIdle() override;
  // A later flash ends this one at once: its `onDone` never runs.
  Task<void> flashCompletion(std::function<void()> onDone, bool isWork) override;

  bool enabled() const { return _enabled; }

 private:
  enum class Mode { idle, work, rest, flash };
  struct Flash;

  Task<void> _showStep(double progress, Mode mode, std::string prefix);
  Task<void> _setIcon(std::string name);
  void _endFlash(std::shared_ptr<Flash> flash, bool replaced);

  Scheduler& _scheduler;
  TrayPictureTarget& _tray;
  int _lastIndex = -1;
  std::optional<Mode> _mode;
  bool _enabled = false;
  TimerHandle _flashTimer;
  std::shared_ptr<Flash> _flash;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The step of a progress 0 to 1: twelfths rounded half away from zero, kept to 0…11.
int trayProgressStep(double progress);

}  // namespace kelvara
