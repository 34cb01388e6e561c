#include "app/core/notifications/window_activator.h"

#include <gio/gio.h>

#include "app/base/completion.h"
#include "app/base/log.h"

namespace kelvara {
namespace {

void onProcessEnded(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Completion<void>> ended(static_cast<Completion<void>*>(data));
  // The exit status says only whether the shell had the extension; nothing depends on it.
  g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
  ended->setValue();
}

// Runs the activation call and waits for its end, killing it after `timeLimit`.
Task<void> runActivationCall(Scheduler& scheduler, std::vector<std::string> command, Micros timeLimit) {
  std::vector<const gchar*> argv;
  for (const auto& argument : command) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* started = g_subprocess_newv(
      argv.data(), static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
      &error);
  if (!started) {
    g_error_free(error);  // no such tool: nothing to wait for
    co_return;
  }
  std::shared_ptr<GSubprocess> process(started, [](GSubprocess* p) { g_object_unref(p); });
  Completion<void> ended;
  g_subprocess_wait_async(process.get(), nullptr, &onProcessEnded, new Completion<void>(ended));
  // A shell that does not answer must not keep the call (and the raise after it) waiting.
  TimerHandle limit = scheduler.after(timeLimit, [process] { g_subprocess_force_exit(process.get()); });
  co_await ended;
}

}  // namespace

WindowActivator::WindowActivator(Scheduler& scheduler, std::string gdbusProgram, Micros timeLimit)
    : _scheduler(scheduler), _gdbusProgram(std::move(gdbusProgram)), _timeLimit(timeLimit) {}

WindowActivator::~WindowActivator() { _alive.reset(); }

std::vector<std::string> WindowActivator::activationCommand() const {
  return {_gdbusProgram,
          "call",
          "--session",
          "--dest",
          kShellBusName,
          "--object-path",
          kWindowActivationObjectPath,
          "--method",
          std::string(kWindowActivationInterface) + "." + kWindowActivationMethod,
          kApplicationId};
}

Task<void> WindowActivator::bringToFront() {
  std::weak_ptr<bool> alive = _alive;
  try {
    co_await runActivationCall(_scheduler, activationCommand(), _timeLimit);
  } catch (...) {
    // Without the shell's help the window manager's show below still raises the window.
  }
  if (alive.expired() || !_showWindow) co_return;
  ShowWindow show = _showWindow;
  runGuarded("Window show", show);
}

}  // namespace kelvara
