#pragma once
// Whether a measured program's tray item is up, seen from the session bus: closing kelvara's
// window hides it only once a watcher has accepted the item and the program has learnt that
// the watcher has a tray host; before that, closing ends the program.
#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kelvara::bench {

class TrayItemWatch {
 public:
  // Listens from now on, so that it is made before the program starts. Raises without a bus.
  TrayItemWatch();
  ~TrayItemWatch();
  TrayItemWatch(const TrayItemWatch&) = delete;
  TrayItemWatch& operator=(const TrayItemWatch&) = delete;

  // Runs the default main context until the item of process `pid` has set its tooltip (the
  // last step of the tray's start-up, after its registration and the watcher's host answer)
  // and the watcher lists it. Empty when it has; else what was missing.
  std::string waitUntilHosted(pid_t pid, std::chrono::steady_clock::time_point deadline);

 private:
  static void onToolTip(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant*,
                        gpointer self);
  long processOf(const std::string& sender);
  bool watcherLists(const std::string& sender);

  GDBusConnection* _bus = nullptr;
  guint _subscription = 0;
  std::vector<std::string> _announced;  // senders of NewToolTip, not yet looked at
};

}  // namespace kelvara::bench
