/*
 * Starts the helper processes the runner tests need and reads X window state for their assertions.
 * The helpers are a private dbus-daemon, an Xvfb server (alone, with a fake window-manager check
 * window, or with openbox) and the kelvara binary. Every child is launched through newLauncher, so
 * it is killed when the test process dies, and stop() kills and reaps it. Start-up output goes
 * through readLine and waits go through waitFor, so no helper can hold a test past kHelperLimit. X
 * queries run inside an XErrorTrap, so a window that has gone yields an empty answer instead of
 * ending the process.
 */
#include "tests/runner/runner_harness.h"

#include "tests/support/sni_fake_watcher.h"
#include "tests/support/sni_host.h"

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gio/gunixinputstream.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace kelvara::testing {

namespace {

// A helper that never starts up (a loaded machine, a broken installation) fails the test
// after this instead of blocking it until the test runner's own timeout.
constexpr std::chrono::seconds kHelperLimit(60);

// The first line `what` writes to `stream`, read without blocking the main context.
std::string readLine(GInputStream* stream, const std::string& what) {
  // Shared between this function and the callback, so the callback still has somewhere to write if
  // this function has already thrown and returned.
  struct Reading {
    bool done = false;
    std::string line;
    std::string error;
  };
  auto reading = std::make_shared<Reading>();
  g_autoptr(GCancellable) cancellable = g_cancellable_new();
  // Wraps `stream` to split its bytes into lines; the returned line has its newline stripped.
  g_autoptr(GDataInputStream) lines = g_data_input_stream_new(stream);
  g_data_input_stream_read_line_async(
      lines, G_PRIORITY_DEFAULT, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the heap copy of the shared pointer passed as user data, and frees it when
        // the callback returns.
        std::unique_ptr<std::shared_ptr<Reading>> r(static_cast<std::shared_ptr<Reading>*>(data));
        g_autoptr(GError) error = nullptr;
        g_autofree gchar* line =
            g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, &error);
        // A null line with no error means end of stream: the helper closed its output without
        // writing a line.
        if (line) {
          (*r)->line = line;
        } else {
          (*r)->error = error ? error->message : "no output";
        }
        (*r)->done = true;
      },
      new std::shared_ptr<Reading>(reading));
  // On timeout the read is cancelled, and it gets up to 5 s to report back before `lines` and
  // `cancellable` are released.
  if (!waitFor([&] { return reading->done; }, kHelperLimit)) {
    g_cancellable_cancel(cancellable);
    waitFor([&] { return reading->done; }, std::chrono::seconds(5));
    throw std::runtime_error(what + " wrote nothing within " + std::to_string(kHelperLimit.count()) + " s");
  }
  // A stream that ended or failed throws, naming the helper through `what`.
  if (!reading->error.empty()) throw std::runtime_error(what + ": " + reading->error);
  return reading->line;
}

// Helpers die with the test process, however it ends: one left behind would keep the test
// runner's output pipe open, and the runner would wait for it until its own timeout.
void dieWithTheTest(gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }

// The caller owns the launcher. The child setup runs in each child before exec, so the death
// signal is set before the helper's own code starts.
GSubprocessLauncher* newLauncher(GSubprocessFlags flags) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
  g_subprocess_launcher_set_child_setup(launcher, dieWithTheTest, nullptr, nullptr);
  return launcher;
}

// Builds the null-terminated argv that g_subprocess_launcher_spawnv needs. The pointers come from
// `argv`, which outlives the call.
GSubprocess* spawn(GSubprocessLauncher* launcher, const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  for (const std::string& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
  // The caller owns the returned process and releases it through stop().
  if (!process) throw std::runtime_error("cannot start " + argv[0] + ": " + error->message);
  return process;
}

// Waits for the process to end, for up to `limit`, running the main context meanwhile.
bool waitForProcess(GSubprocess* process, std::chrono::milliseconds limit) {
  // Same ownership pattern as readLine: the callback holds its own reference to `waiting`, so it
  // is safe to run after this function has returned.
  struct Waiting {
    bool done = false;
  };
  auto waiting = std::make_shared<Waiting>();
  g_subprocess_wait_async(
      process, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        std::unique_ptr<std::shared_ptr<Waiting>> w(static_cast<std::shared_ptr<Waiting>*>(data));
        (*w)->done = true;
      },
      new std::shared_ptr<Waiting>(waiting));
  // False on timeout, with the process still running.
  return waitFor([&] { return waiting->done; }, limit);
}

// Takes the pointer by reference and clears it, so a null pointer or a second call does nothing.
void stop(GSubprocess*& process) {
  if (!process) return;
  // SIGKILL, which cannot be caught. The wait that follows reaps the child.
  g_subprocess_force_exit(process);
  if (!waitForProcess(process, kHelperLimit)) {
    // Only logged; the object is released either way.
    g_printerr("process %s did not end within %d s of SIGKILL\n", g_subprocess_get_identifier(process),
               static_cast<int>(kHelperLimit.count()));
  }
  g_clear_object(&process);
}

// Xlib's default error handler ends the process. The display is shared with other tests,
// whose windows come and go between listing them and reading them, and a window of the
// program under test goes away when it ends: within a trap such errors are recorded and
// the query answers as for a window without the data asked for.
class XErrorTrap {
 public:
  // Syncing first means errors from requests made before the trap reach the previous handler and
  // are not counted here.
  explicit XErrorTrap(Display* display) : _display(display) {
    XSync(_display, False);
    _failed = false;
    // Traps share one flag and one handler. A trap created inside another clears the flag, so the
    // outer failed() covers only requests made after the inner trap was set.
    _previous = XSetErrorHandler(record);
  }
  ~XErrorTrap() {
    // Syncing before restoring makes every request made under the trap report its error here,
    // including the last request of a method that returns right after it.
    XSync(_display, False);
    XSetErrorHandler(_previous);
  }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // True once a request since the trap was set has failed.
  bool failed() {
    // The round trip brings back errors for requests already sent, so the flag is up to date.
    XSync(_display, False);
    return _failed;
  }

 private:
  // The return value is ignored by Xlib; recording the error is enough to keep the process
  // running.
  static int record(Display*, XErrorEvent*) {
    _failed = true;
    return 0;
  }
  // Xlib's handler is process-wide and takes no context; only the thread that sets a trap
  // makes X requests while it is set.
  static inline bool _failed = false;
  Display* _display;
  XErrorHandler _previous;
};

// Reads at most 1024 32-bit units of property `name`, accepting only `type` (or any type for
// AnyPropertyType). The result is empty when the property is missing, has another type, or the
// window has gone.
std::vector<unsigned char> property(Display* display, Window window, const char* name, Atom type,
                                    unsigned long* count = nullptr) {
  Atom actualType = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned char> result;
  XErrorTrap trap(display);
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actualType,
                         &format, &items, &remaining, &data) == Success &&
      data && actualType != None) {
    // For format 32, Xlib hands back one C long per item, which is 8 bytes on LP64. Callers
    // therefore reinterpret the result as long or Atom, not as 32-bit ints.
    const size_t unit = format == 32 ? sizeof(long) : format / 8;
    result.assign(data, data + items * unit);
  }
  if (data) XFree(data);
  // `items` stays 0 unless the query filled it, so callers can compare the count without checking
  // the result.
  if (count) *count = items;
  return result;
}

}  // namespace

// Throws when KELVARA_BUNDLE_DIR is unset.
std::string kelvaraPath() {
  const char* dir = std::getenv("KELVARA_BUNDLE_DIR");
  if (!dir) throw std::runtime_error("KELVARA_BUNDLE_DIR is not set");
  return std::string(dir) + "/kelvara";
}

// ---- PrivateBus ---------------------------------------------------------------------

PrivateBus::PrivateBus(const std::string& extraPolicy) {
  // The standard session configuration plus `extraPolicy`, which is inserted into the XML
  // verbatim.
  _dir.write("bus.conf",
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n  <include>/usr/share/dbus-1/session.conf</include>\n" +
                 extraPolicy + "\n</busconfig>\n");
  g_autoptr(GSubprocessLauncher) launcher = newLauncher(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  // --nofork keeps the daemon as this child, so stop() ends the bus itself. --print-address=1
  // writes the address to fd 1, the pipe.
  _daemon = spawn(launcher, {"dbus-daemon", "--config-file=" + _dir.file("bus.conf"), "--nofork", "--print-address=1"});
  // The daemon's first line is the bus address that clients connect to.
  _address = readLine(g_subprocess_get_stdout_pipe(_daemon), "dbus-daemon");
}

PrivateBus::~PrivateBus() { stop(_daemon); }

// ---- CommandLineMonitor ---------------------------------------------------------------

CommandLineMonitor::CommandLineMonitor(const std::string& busAddress) {
  g_autoptr(GError) error = nullptr;
  // MESSAGE_BUS_CONNECTION makes the connection register with the bus before it returns, which
  // BecomeMonitor needs.
  _connection = g_dbus_connection_new_for_address_sync(
      busAddress.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!_connection) throw std::runtime_error(error->message);
  // The filter is installed before the connection becomes a monitor, so it sees the first
  // forwarded message.
  _filter = g_dbus_connection_add_filter(_connection, filter, this, nullptr);
  const char* rules[] = {"type='method_call',interface='org.gtk.Application',member='CommandLine'", nullptr};
  // After BecomeMonitor the bus sends this connection copies of every matching call, and the
  // connection can no longer send ordinary messages. The call fails after 5000 ms without a reply.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      _connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
      "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) throw std::runtime_error(error->message);
}

CommandLineMonitor::~CommandLineMonitor() {
  g_dbus_connection_remove_filter(_connection, _filter);
  g_dbus_connection_close_sync(_connection, nullptr, nullptr);
  g_object_unref(_connection);
}

// Runs on GDBus's worker thread.
GDBusMessage* CommandLineMonitor::filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  // Appending is locked because commandLines() reads from the test's thread while this runs on
  // another.
  auto* self = static_cast<CommandLineMonitor*>(data);
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
      g_strcmp0(g_dbus_message_get_member(message), "CommandLine") == 0) {
    GVariant* body = g_dbus_message_get_body(message);
    // A GApplication CommandLine call carries an object path, the argument vector as byte strings,
    // and platform data; only a body of that exact type is recorded.
    if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(oaaya{sv})"))) {
      g_autoptr(GVariant) arguments = g_variant_get_child_value(body, 1);
      // The strings point into `arguments`, which lives to the end of the block; g_autofree frees
      // only the pointer array.
      g_autofree const gchar** strings = g_variant_get_bytestring_array(arguments, nullptr);
      std::vector<std::string> commandLine;
      for (const gchar** s = strings; s && *s; ++s) commandLine.emplace_back(*s);
      std::lock_guard lock(self->_mutex);
      self->_commandLines.push_back(std::move(commandLine));
    }
  }
  // A monitor must never answer the calls it watches; replies to our own calls go on.
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    g_object_unref(message);
    return nullptr;
  }
  return message;
}

// A copy taken under the lock, so the caller can read it while recording goes on.
std::vector<std::vector<std::string>> CommandLineMonitor::commandLines() const {
  std::lock_guard lock(_mutex);
  return _commandLines;
}

// ---- NamedWindowManagerDisplay ----------------------------------------------------------

namespace {

// Starts an X server of its own (the free display number it picks, read back through
// -displayfd, so parallel tests never race for one) and gives its display name.
std::string startPrivateXServer(GSubprocess** server) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  g_autoptr(GSubprocessLauncher) launcher = newLauncher(G_SUBPROCESS_FLAGS_NONE);
  // The launcher takes ownership of the write end and closes it when freed at the end of this
  // function. After that, only Xvfb holds it, and a server that dies gives end of stream instead
  // of a hang.
  g_subprocess_launcher_take_fd(launcher, fds[1], 3);
  *server = spawn(launcher, {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
  // The stream owns the read end and closes it.
  g_autoptr(GInputStream) output = g_unix_input_stream_new(fds[0], TRUE);
  return ":" + readLine(output, "Xvfb");
}

}  // namespace

// Puts up no real window manager. It sets the EWMH check properties (_NET_SUPPORTING_WM_CHECK on
// the root, and on the check window pointing to itself, plus _NET_WM_NAME) so clients see a window
// manager called `windowManagerName`.
NamedWindowManagerDisplay::NamedWindowManagerDisplay(const std::string& windowManagerName) {
  _name = startPrivateXServer(&_server);

  // The connection stays open for the object's lifetime, because X destroys the check window when
  // its client disconnects.
  _connection = XOpenDisplay(_name.c_str());
  if (!_connection) throw std::runtime_error("cannot open " + _name);
  Window root = DefaultRootWindow(_connection);
  Window check = XCreateSimpleWindow(_connection, root, 0, 0, 1, 1, 0, 0, 0);
  Atom supporting = XInternAtom(_connection, "_NET_SUPPORTING_WM_CHECK", False);
  XChangeProperty(_connection, root, supporting, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&check), 1);
  XChangeProperty(_connection, check, supporting, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&check), 1);
  XChangeProperty(_connection, check, XInternAtom(_connection, "_NET_WM_NAME", False),
                  XInternAtom(_connection, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(windowManagerName.data()),
                  static_cast<int>(windowManagerName.size()));
  // The properties are on the server before the constructor returns.
  XSync(_connection, False);
}

NamedWindowManagerDisplay::~NamedWindowManagerDisplay() {
  // Closing the connection before stopping the server removes the check window while the server
  // can still answer.
  if (_connection) XCloseDisplay(_connection);
  stop(_server);
}

// ---- OpenboxDisplay ---------------------------------------------------------------------

OpenboxDisplay::OpenboxDisplay() {
  _name = startPrivateXServer(&_server);

  g_autoptr(GSubprocessLauncher) wmLauncher =
      newLauncher(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  g_subprocess_launcher_setenv(wmLauncher, "DISPLAY", _name.c_str(), TRUE);
  // HOME and the XDG directories point into the object's own temporary directory, so no user
  // configuration of openbox is read.
  g_subprocess_launcher_setenv(wmLauncher, "HOME", _home.path().c_str(), TRUE);
  g_subprocess_launcher_setenv(wmLauncher, "XDG_CONFIG_HOME", _home.file("config").c_str(), TRUE);
  g_subprocess_launcher_setenv(wmLauncher, "XDG_CACHE_HOME", _home.file("cache").c_str(), TRUE);
  // Unset so openbox does not reach the user's session bus.
  g_subprocess_launcher_unsetenv(wmLauncher, "DBUS_SESSION_BUS_ADDRESS");
  _windowManager = spawn(wmLauncher, {"openbox", "--sm-disable"});

  // Managing once it names itself on the root window, as the window-manager hints have it.
  Display* display = XOpenDisplay(_name.c_str());
  if (!display) throw std::runtime_error("cannot open " + _name);
  // Polls until the root window names exactly one check window.
  const bool managing = waitFor(
      [&] {
        unsigned long items = 0;
        auto check = property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &items);
        return items == 1;
      },
      kHelperLimit);
  XCloseDisplay(display);
  if (!managing) throw std::runtime_error("openbox did not start on " + _name);
}

OpenboxDisplay::~OpenboxDisplay() {
  // The window manager is stopped before the server it is connected to.
  stop(_windowManager);
  stop(_server);
}

// ---- KelvaraProcess -------------------------------------------------------------------

KelvaraProcess::KelvaraProcess(const std::string& busAddress, std::vector<std::string> arguments,
                               const TempDir& home, const std::string& display,
                               const std::vector<std::pair<std::string, std::string>>& environment) {
  // A file per process, named by the monotonic clock, so runs that share a home keep separate
  // error logs.
  _stderrPath = home.file("stderr-" + std::to_string(g_get_monotonic_time()) + ".txt");
  g_autoptr(GSubprocessLauncher) launcher = newLauncher(G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
  g_subprocess_launcher_set_stderr_file_path(launcher, _stderrPath.c_str());
  // Each run is isolated: data, configuration and cache live under `home`, settings are kept in
  // memory, no accessibility bridge is started, and GDK uses X11.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"DBUS_SESSION_BUS_ADDRESS", busAddress},
      {"HOME", home.path()},
      {"XDG_DATA_HOME", home.file("data")},
      {"XDG_CONFIG_HOME", home.file("config")},
      {"XDG_CACHE_HOME", home.file("cache")},
      {"NO_AT_BRIDGE", "1"},
      {"GSETTINGS_BACKEND", "memory"},
      {"GDK_BACKEND", "x11"},
  };
  for (const auto& [key, value] : env) g_subprocess_launcher_setenv(launcher, key.c_str(), value.c_str(), TRUE);
  // An empty `display` keeps the DISPLAY this process inherited.
  if (!display.empty()) g_subprocess_launcher_setenv(launcher, "DISPLAY", display.c_str(), TRUE);
  // Set last with overwrite, so the caller's entries replace the defaults above.
  for (const auto& [key, value] : environment) g_subprocess_launcher_setenv(launcher, key.c_str(), value.c_str(), TRUE);
  // `arguments` is taken by value, so prepending the binary changes only this copy.
  arguments.insert(arguments.begin(), kelvaraPath());
  _process = spawn(launcher, arguments);
  // While the child runs, its identifier is its pid as a decimal string.
  _pid = std::stoi(g_subprocess_get_identifier(_process));
}

KelvaraProcess::~KelvaraProcess() {
  // A process still running gets SIGTERM first and the default wait. stop() then kills whatever
  // remains and releases it.
  if (!_exited) {
    g_subprocess_send_signal(_process, SIGTERM);
    waitForExit();
  }
  stop(_process);
}

bool KelvaraProcess::waitForExit(std::chrono::milliseconds limit) {
  // Once an exit has been seen it is cached. A timeout leaves `_exited` false, so a later call
  // waits again.
  if (!_exited) _exited = waitForProcess(_process, limit);
  return _exited;
}

int KelvaraProcess::exitStatus() const {
  // A process killed by a signal reports 128 + the signal number, as shells do; for example,
  // SIGTERM (15) gives 143.
  if (g_subprocess_get_if_exited(_process)) return g_subprocess_get_exit_status(_process);
  return 128 + g_subprocess_get_term_sig(_process);
}

// ---- XView ------------------------------------------------------------------------------

XView::XView(const std::string& display) {
  // An empty name makes XOpenDisplay use $DISPLAY.
  _display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (!_display) throw std::runtime_error("cannot open the X display");
}

XView::~XView() { XCloseDisplay(_display); }

namespace {

// The first window of the process `pid` with a window type among the children of `parent`,
// looking `depth` levels down (a window manager puts each client inside a frame).
std::optional<unsigned long> toplevelOf(Display* display, Window parent, int pid, int depth) {
  // Each query opens its own trap, so a child that has gone reads as having no pid or no window
  // type.
  Window root = 0;
  Window above = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::optional<unsigned long> found;
  XErrorTrap trap(display);
  // The tree query fails when `parent` has gone, and then nothing is found under it.
  if (!XQueryTree(display, parent, &root, &above, &children, &count) || trap.failed()) return found;
  // Other tests' windows may be gone by the time they are read: those read as without a pid.
  for (unsigned int i = 0; i < count && !found; ++i) {
    unsigned long items = 0;
    auto pidData = property(display, children[i], "_NET_WM_PID", XA_CARDINAL, &items);
    // The pid is a format-32 property, so its one item is stored as a long.
    if (items == 1 && static_cast<int>(*reinterpret_cast<long*>(pidData.data())) == pid &&
        // GDK's client leader window carries the pid too, but no window type.
        !property(display, children[i], "_NET_WM_WINDOW_TYPE", XA_ATOM).empty()) {
      found = children[i];
    }
  }
  // Searched breadth-first: every child at this level is checked before any subtree. `depth`
  // limits the descent, so with depth 3 the search reaches two levels below the children of
  // `parent`.
  for (unsigned int i = 0; i < count && !found && depth > 1; ++i) found = toplevelOf(display, children[i], pid, depth - 1);
  if (children) XFree(children);
  return found;
}

}  // namespace

// The tree is scanned again at each poll. The result is empty when no matching window appears
// within `limit`.
std::optional<unsigned long> XView::waitForToplevelOf(int pid, std::chrono::milliseconds limit) {
  std::optional<unsigned long> found;
  waitFor([&] {
    found = toplevelOf(_display, DefaultRootWindow(_display), pid, 3);
    return found.has_value();
  }, limit);
  return found;
}

// Translates the window's origin to root coordinates, so the answer includes any frame offset.
// When the window has gone, the trap swallows the error and the answer is (0, 0).
std::pair<int, int> XView::screenPosition(unsigned long window) const {
  int x = 0;
  int y = 0;
  Window child = 0;
  XErrorTrap trap(_display);
  XTranslateCoordinates(_display, window, DefaultRootWindow(_display), 0, 0, &x, &y, &child);
  return {x, y};
}

// IsViewable needs the window and all its ancestors to be mapped, so a client inside an unmapped
// frame reads as not viewable.
bool XView::isViewable(unsigned long window) const {
  XWindowAttributes attributes{};
  XErrorTrap trap(_display);
  if (!XGetWindowAttributes(_display, window, &attributes) || trap.failed()) return false;
  return attributes.map_state == IsViewable;
}

std::pair<std::string, std::string> XView::wmClass(unsigned long window) const {
  XClassHint hint{};
  XErrorTrap trap(_display);
  // An empty pair when the hint is missing or the window has gone.
  if (!XGetClassHint(_display, window, &hint)) return {};
  std::pair<std::string, std::string> result{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return result;
}

std::string XView::wmName(unsigned long window) const {
  // Any property type is accepted, and the bytes are returned as they are.
  auto data = property(_display, window, "WM_NAME", AnyPropertyType);
  return std::string(data.begin(), data.end());
}

std::string XView::netWmName(unsigned long window) const {
  auto data = property(_display, window, "_NET_WM_NAME", XInternAtom(_display, "UTF8_STRING", False));
  return std::string(data.begin(), data.end());
}

std::pair<int, int> XView::size(unsigned long window) const {
  XWindowAttributes attributes{};
  XErrorTrap trap(_display);
  // The inside size, without the border. It is (0, 0) for a window that has gone.
  if (!XGetWindowAttributes(_display, window, &attributes) || trap.failed()) return {0, 0};
  return {attributes.width, attributes.height};
}

std::optional<std::pair<int, int>> XView::minimumSize(unsigned long window) const {
  XSizeHints hints{};
  long supplied = 0;
  XErrorTrap trap(_display);
  // Empty unless the normal hints carry a minimum size (PMinSize).
  if (!XGetWMNormalHints(_display, window, &hints, &supplied) || !(hints.flags & PMinSize)) return std::nullopt;
  return std::pair<int, int>{hints.min_width, hints.min_height};
}

bool XView::waitForFirstFrame(unsigned long window, std::chrono::milliseconds limit) const {
  return waitFor(
      [&] {
        // Passes once the middle column is mostly painted. For example, with a height of 1000
        // there must be fewer than 500 pixels that are exactly black. A window that has gone reads
        // with size (0, 0), gives no pixels, and 0 < 0 keeps the wait going.
        if (!isViewable(window)) return false;
        const auto [width, height] = size(window);
        const auto pixels = column(window, width / 2, 0, height);
        return std::count(pixels.begin(), pixels.end(), 0ul) < static_cast<long>(pixels.size()) / 2;
      },
      limit);
}

std::vector<unsigned long> XView::column(unsigned long window, int x, int y0, int y1) const {
  // Rows y0 up to but not including y1, one pixel wide.
  return pixels(window, x, y0, 1, y1 - y0);
}

std::vector<unsigned long> XView::pixels(unsigned long window, int x, int y, int width, int height) const {
  std::vector<unsigned long> pixels;
  // An unmapped window has no pixels to read (BadMatch).
  XErrorTrap trap(_display);
  // Errors are trapped, and a failed read gives an empty vector.
  XImage* image = XGetImage(_display, window, x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int row = 0; row < height; ++row) {
    // Row by row, keeping only the low 24 bits of each pixel, so the values compare as 0xRRGGBB
    // regardless of what the visual puts above them.
    for (int column = 0; column < width; ++column) pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
  }
  XDestroyImage(image);
  return pixels;
}

std::optional<long> XView::motifDecorations(unsigned long window) const {
  unsigned long items = 0;
  Atom hints = XInternAtom(_display, "_MOTIF_WM_HINTS", False);
  auto data = property(_display, window, "_MOTIF_WM_HINTS", hints, &items);
  // The Motif hints are longs of flags, functions, decorations and so on. Without a third field
  // there is no decorations value.
  if (items < 3) return std::nullopt;
  const long* fields = reinterpret_cast<const long*>(data.data());
  constexpr long kDecorationsFlag = 1L << 1;
  // Bit 1 of the flags marks the decorations field as set; without it the value means nothing.
  if (!(fields[0] & kDecorationsFlag)) return std::nullopt;
  return fields[2];
}

void XView::unmap(unsigned long window) const {
  XErrorTrap trap(_display);
  // The trap's destructor syncs, so the unmap has reached the server when this returns.
  XUnmapWindow(_display, window);
}

// Sends the ICCCM close request straight to the client, as a window manager's close button does.
// The client decides what to do with it.
void XView::requestClose(unsigned long window) const {
  XErrorTrap trap(_display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(_display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(_display, window, False, NoEventMask, &event);
}

// An EWMH state change is a request to the window manager, sent to the root window with the
// substructure masks it listens on. The state changes only if a window manager acts on it, and
// never before this returns.
void XView::setMaximised(unsigned long window, bool maximised) const {
  XErrorTrap trap(_display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(_display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = maximised ? 1 : 0;  // add or remove
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(_display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(_display, DefaultRootWindow(_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// True only when both maximised atoms are present. A missing property gives count 0 and false.
bool XView::isMaximised(unsigned long window) const {
  unsigned long count = 0;
  const auto data = property(_display, window, "_NET_WM_STATE", XA_ATOM, &count);
  const auto* atoms = reinterpret_cast<const Atom*>(data.data());
  const Atom vertical = XInternAtom(_display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom horizontal = XInternAtom(_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  return std::find(atoms, atoms + count, vertical) != atoms + count &&
         std::find(atoms, atoms + count, horizontal) != atoms + count;
}

// The frame sizes in EWMH order: left, right, top and bottom. All zero unless the property holds
// exactly four values.
std::array<long, 4> XView::frameExtents(unsigned long window) const {
  unsigned long count = 0;
  const auto data = property(_display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, &count);
  std::array<long, 4> extents{};
  if (count == 4) std::copy_n(reinterpret_cast<const long*>(data.data()), 4, extents.begin());
  return extents;
}

// The first desktop's x, y, width and height. The property holds four values for each desktop, and
// only the first four are read.
std::array<long, 4> XView::workArea() const {
  unsigned long count = 0;
  const auto data = property(_display, DefaultRootWindow(_display), "_NET_WORKAREA", XA_CARDINAL, &count);
  std::array<long, 4> area{};
  if (count >= 4) std::copy_n(reinterpret_cast<const long*>(data.data()), 4, area.begin());
  return area;
}

void XView::addDock(int left, int bottom) {
  const Window root = DefaultRootWindow(_display);
  const int screenHeight = DisplayHeight(_display, DefaultScreen(_display));
  const int screenWidth = DisplayWidth(_display, DefaultScreen(_display));
  // A strip at the left edge, `left` pixels wide and as tall as the screen. Its width is at least
  // 1, since X does not allow a zero-sized window. The window lives as long as this connection.
  const Window dock = XCreateSimpleWindow(_display, root, 0, 0, std::max(1, left), screenHeight, 0, 0, 0);
  Atom type = XInternAtom(_display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(_display, dock, XInternAtom(_display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  // left, right, top, bottom, then the start and end of each along its edge
  long strut[12] = {left, 0, 0, bottom, 0, screenHeight - 1, 0, 0, 0, 0, 0, screenWidth - 1};
  XChangeProperty(_display, dock, XInternAtom(_display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
  // The same values in the older four-value form, for window managers that read only
  // _NET_WM_STRUT.
  XChangeProperty(_display, dock, XInternAtom(_display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(strut), 4);
  XMapWindow(_display, dock);
  // The dock and its struts are on the server before a test reads the work area.
  XSync(_display, False);
}

// Three stages, each of which must finish in turn: the fake watcher gets an item registration,
// then the run asks the watcher whether a tray host exists, then a host made here can read the
// item's Title. Returns false at the first stage that times out.
bool waitForTheTrayHost(FakeStatusNotifierWatcher& watcher, const std::string& busAddress) {
  if (!waitFor([&] { return !watcher.registrations().empty(); }, std::chrono::seconds(30))) return false;
  // The run reads whether a tray host is registered once the watcher has accepted its item.
  if (!waitFor([&] { return watcher.hostReads() > 0; })) return false;
  // The item registered last is the one probed.
  SniHost host(watcher.registrations().back().service, busAddress);
  return waitFor([&] { return host.itemProperty("Title").ok(); });
}

}  // namespace kelvara::testing
