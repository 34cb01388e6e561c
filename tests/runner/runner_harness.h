#pragma once

#include <gio/gio.h>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/plugin_test_env.h"

typedef struct _XDisplay Display;

namespace kelvara::testing {

// A throwaway dbus-daemon with the session bus configuration plus `extraPolicy` (XML).
class PrivateBus {
 public:
  explicit PrivateBus(const std::string& extraPolicy = {});
  ~PrivateBus();
  const std::string& address() const { return _address; }

 private:
  TempDir _dir;
  GSubprocess* _daemon = nullptr;
  std::string _address;
};

// Records the command lines that later launches hand to the primary instance, by
// monitoring the bus (org.gtk.Application.CommandLine calls).
class CommandLineMonitor {
 public:
  explicit CommandLineMonitor(const std::string& busAddress);
  ~CommandLineMonitor();
  std::vector<std::vector<std::string>> commandLines() const;

 private:
  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self);
  GDBusConnection* _connection = nullptr;
  guint _filter = 0;
  mutable std::mutex _mutex;
  std::vector<std::vector<std::string>> _commandLines;
};

// A private X server with a stand-in window manager that only names itself, as the
// Extended Window Manager Hints have it (a supporting check window with _NET_WM_NAME).
class NamedWindowManagerDisplay {
 public:
  explicit NamedWindowManagerDisplay(const std::string& windowManagerName);
  ~NamedWindowManagerDisplay();
  const std::string& name() const { return _name; }

 private:
  GSubprocess* _server = nullptr;
  std::string _name;
  Display* _connection = nullptr;
};

// A private X server managed by a real window manager (openbox, with its stock settings and
// its own HOME), so that windows get frames and placement as on a desktop.
class OpenboxDisplay {
 public:
  OpenboxDisplay();
  ~OpenboxDisplay();
  const std::string& name() const { return _name; }

 private:
  TempDir _home;
  GSubprocess* _server = nullptr;
  GSubprocess* _windowManager = nullptr;
  std::string _name;
};

// One run of the bundle's `kelvara` with its own HOME and XDG folders.
class KelvaraProcess {
 public:
  // `environment`: variables set on top of the test's own (they win over those above).
  KelvaraProcess(const std::string& busAddress, std::vector<std::string> arguments, const TempDir& home,
                 const std::string& display = {},
                 const std::vector<std::pair<std::string, std::string>>& environment = {});
  ~KelvaraProcess();

  int pid() const { return _pid; }
  bool waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(60));
  // The exit status, or 128 + signal when it was killed.
  int exitStatus() const;
  std::string errorOutput() const { return readFile(_stderrPath); }

 private:
  GSubprocess* _process = nullptr;
  int _pid = 0;
  bool _exited = false;
  std::string _stderrPath;
};

// What an X client sees of another program's windows. A window that is gone (its program
// has ended) reads as unmapped, empty and of size 0 x 0, so the test's checks fail instead
// of Xlib ending the test process.
class XView {
 public:
  explicit XView(const std::string& display = {});
  ~XView();

  // The normal toplevel window of the process, once it exists (looking for up to `limit`:
  // the sanitised build starts slowly on a loaded machine); also inside a window manager's
  // frame.
  std::optional<unsigned long> waitForToplevelOf(int pid,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(60));
  bool isViewable(unsigned long window) const;
  std::pair<std::string, std::string> wmClass(unsigned long window) const;
  std::string wmName(unsigned long window) const;
  // The UTF-8 title (_NET_WM_NAME).
  std::string netWmName(unsigned long window) const;
  // Where the window's top-left corner is on the screen (inside a window manager's frame).
  std::pair<int, int> screenPosition(unsigned long window) const;
  // The window's size, and the minimum size of its WM_NORMAL_HINTS.
  std::pair<int, int> size(unsigned long window) const;
  std::optional<std::pair<int, int>> minimumSize(unsigned long window) const;
  // True once the window shows the program's own drawing: the view is black until the
  // application's first frame, which comes once its root view (and the shell) is in place.
  bool waitForFirstFrame(unsigned long window, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
  // The RGB pixels of one column of the window's content, rows y0 to y1 (exclusive).
  std::vector<unsigned long> column(unsigned long window, int x, int y0, int y1) const;
  // The RGB pixels of a rectangle of the window's content, row by row.
  std::vector<unsigned long> pixels(unsigned long window, int x, int y, int width, int height) const;
  // The decorations field of _MOTIF_WM_HINTS, or nothing when the window sets none.
  std::optional<long> motifDecorations(unsigned long window) const;
  // Unmaps it as a window manager does when minimising it.
  void unmap(unsigned long window) const;
  // Asks it to close, as a title bar's close button does (WM_DELETE_WINDOW).
  void requestClose(unsigned long window) const;
  // Asks the window manager to maximise it or restore it, as a title bar's button does.
  void setMaximised(unsigned long window, bool maximised) const;
  // Whether the window manager shows it maximised both ways (_NET_WM_STATE).
  bool isMaximised(unsigned long window) const;
  // The window manager's frame around it: left, right, top, bottom (_NET_FRAME_EXTENTS).
  std::array<long, 4> frameExtents(unsigned long window) const;
  // The work area the window manager announces (_NET_WORKAREA): x, y, width, height.
  std::array<long, 4> workArea() const;
  // A dock that reserves `left` pixels at the screen's left edge and `bottom` at its bottom
  // edge, as a panel does (_NET_WM_STRUT_PARTIAL); it stays until this view goes.
  void addDock(int left, int bottom);

 private:
  Display* _display = nullptr;
};

// The bundled program, from KELVARA_BUNDLE_DIR.
std::string kelvaraPath();

class FakeStatusNotifierWatcher;
// Waits until `watcher` holds a registration of the run's tray item, the run has asked it
// whether a tray host is registered, and the run has answered a host's call made after the
// watcher's answers, so the run knows its item is shown (closing the window then hides it
// instead of ending the run).
bool waitForTheTrayHost(FakeStatusNotifierWatcher& watcher, const std::string& busAddress);

}  // namespace kelvara::testing
