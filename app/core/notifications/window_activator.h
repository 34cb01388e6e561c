#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/scheduler.h"
#include "app/base/task.h"

namespace kelvara {

// The "Activate Window By Title" GNOME Shell extension, as it publishes itself on the shell's
// bus name: the object and interface the gdbus call addresses, and its method that activates
// a window by its WM class.
inline constexpr char kShellBusName[] = "org.gnome.Shell";
inline constexpr char kWindowActivationObjectPath[] = "/de/lucaswerkmeister/ActivateWindowByTitle";
inline constexpr char kWindowActivationInterface[] = "de.lucaswerkmeister.ActivateWindowByTitle";
inline constexpr char kWindowActivationMethod[] = "activateByWmClass";
// The application id, which is also the window's WM class.
inline constexpr char kApplicationId[] = "com.kelvara";

// Brings the program's window to the front: first asks the desktop shell to activate it (the
// gdbus tool, run from an argument vector and ended after a time limit), then shows it through
// the window manager. Either step may fail (no such tool, no shell extension, no window): the
// failure is ignored and the other step still runs.
class WindowActivator {
 public:
  using ShowWindow = std::function<void()>;

  explicit WindowActivator(Scheduler& scheduler, std::string gdbusProgram = "gdbus",
                           Micros timeLimit = std::chrono::seconds(5));
  ~WindowActivator();
  WindowActivator(const WindowActivator&) = delete;
  WindowActivator& operator=(const WindowActivator&) = delete;

  // The window manager's show (restores a minimised window, raises it). None: nothing shown.
  void setShowWindow(ShowWindow showWindow) { _showWindow = std::move(showWindow); }

  // Never raises.
  Task<void> bringToFront();

  // The argument vector of the activation call, starting with the program.
  std::vector<std::string> activationCommand() const;

 private:
  Scheduler& _scheduler;
  std::string _gdbusProgram;
  Micros _timeLimit;
  ShowWindow _showWindow;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kelvara
