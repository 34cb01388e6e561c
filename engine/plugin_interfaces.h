#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/callback_list.h"
#include "engine/plugin_registry.h"

// The typed plugin interfaces app code calls. Every call is made on the UI thread.
//
// Asynchrony: operations GTK carries out at once are plain calls that raise on failure.
// The few that finish later (opening a link, loading a sound) take a completion callback
// that always runs later from the GLib main loop, never inside the call; app code wraps it
// in a Completion<T> to co_await it. Events are listened to through CallbackList and end
// when the returned Connection is dropped.
namespace kelvara::engine {

struct Size {
  int width = 0;
  int height = 0;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// ---- window management ------------------------------------------------------------

enum class WindowEvent { close, focus, blur };

// The program's one window. Sizes are logical pixels (GTK applies the monitor's scale).
// Calls after the window is gone raise std::runtime_error.
class WindowManager : public Plugin {
 public:
  static constexpr const char* kPluginName = "window_manager";

  virtual void ensureInitialized() = 0;
  virtual void setSize(Size size) = 0;
  virtual void setMinimumSize(Size size) = 0;
  // Centres the window on the work area of its monitor (screen geometry).
  virtual void center() = 0;
  virtual void setTitle(const std::string& title) = 0;
  // Restores a minimised window, shows it and raises it.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isVisible() const = 0;
  virtual void setAlwaysOnTop(bool alwaysOnTop) = 0;
  // While set, closing the window only raises WindowEvent::close.
  virtual void setPreventClose(bool preventClose) = 0;
  // Destroys the window; with its only window gone the application's run ends.
  virtual void destroy() = 0;
  [[nodiscard]] virtual Connection listen(std::function<void(WindowEvent)> listener) = 0;
};

// ---- screen geometry ----------------------------------------------------------------

struct Display {
  Rect bounds;
  Rect workArea;  // the bounds less panels and docks
  double scaleFactor = 1.0;
};

class ScreenGeometry : public Plugin {
 public:
  static constexpr const char* kPluginName = "screen";

  // The monitor showing the program's window, else the primary monitor.
  virtual Display currentDisplay() const = 0;
};

// ---- URL launcher -------------------------------------------------------------------

struct LaunchResult {
  bool launched = false;
  std::string error;  // why not, when not launched
};

class UrlLauncher : public Plugin {
 public:
  static constexpr const char* kPluginName = "url_launcher";

  // Opens `url` with the desktop's default handler for its scheme. Only http, https and
  // mailto links are opened; anything else completes with launched == false.
  virtual void launch(const std::string& url, std::function<void(LaunchResult)> done) = 0;
};

// ---- audio playback -----------------------------------------------------------------

enum class PlayerState { stopped, playing, paused, completed };

// `stop`: at its end a sound stays loaded, so seek + resume plays it again.
// `release`: at its end the player lets go of the sound; it must be set again.
enum class ReleaseMode { release, stop };

using AudioDone = std::function<void(std::exception_ptr error)>;  // null error: done

class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;

  virtual void setReleaseMode(ReleaseMode mode) = 0;
  // Loads a file of the program's assets by its relative path ("sounds/bell.wav"). `done`
  // gets null once the sound is ready to play, or the failure (missing file, bad data).
  virtual void setSourceAsset(const std::string& assetPath, AudioDone done) = 0;
  virtual void setVolume(double volume) = 0;  // 0.0 to 1.0
  virtual void seek(std::chrono::milliseconds position) = 0;
  virtual void resume() = 0;
  virtual void pause() = 0;
  virtual PlayerState state() const = 0;
  bool isPlaying() const { return state() == PlayerState::playing; }
  // Every change of state, including `completed` when a sound ends by itself. resume and
  // pause report theirs inside the call; the end of a sound and a failed playback come
  // later from the main loop (a failure as `stopped`, after which the sound must be set again).
  [[nodiscard]] virtual Connection onStateChanged(std::function<void(PlayerState)> listener) = 0;
};

class AudioPlayback : public Plugin {
 public:
  static constexpr const char* kPluginName = "audio_player";

  // Raises when no player can be made (no audio framework, no playback element).
  virtual std::unique_ptr<AudioPlayer> createPlayer() = 0;
};

// ---- application bridge ---------------------------------------------------------------

// One launch's whole command line, program name first.
using CommandLine = std::vector<std::string>;

class AppBridge : public Plugin {
 public:
  static constexpr const char* kPluginName = "app_bridge";

  // Hands over every command line received while nobody listened, in arrival order and
  // inside this call, then each later one as it arrives. The first is the first launch's.
  [[nodiscard]] virtual Connection subscribe(std::function<void(const CommandLine&)> listener) = 0;
};

// ---- tray ---------------------------------------------------------------------------

enum class TrayEvent { mouseDown };

// Registered and listened to; it shows no icon of its own on this platform, so it never
// emits (the program's tray item is its own D-Bus client).
class TrayEvents : public Plugin {
 public:
  static constexpr const char* kPluginName = "tray";

  [[nodiscard]] virtual Connection listen(std::function<void(TrayEvent)> listener) = 0;
};

// ---- SQLite library -----------------------------------------------------------------

// The SQLite library linked into the process, which the application library also uses.
class SqliteLibrary : public Plugin {
 public:
  static constexpr const char* kPluginName = "sqlite";

  virtual std::string version() const = 0;
};

}  // namespace kelvara::engine
