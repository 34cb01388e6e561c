/*
 * Plays one asset at a time through a GStreamer playbin. setSourceAsset checks the path, points
 * the playbin at the file and prerolls it to PAUSED. Bus messages on the main loop then finish the
 * load (ASYNC_DONE), handle end of stream, and turn errors into unloads. Load completions are
 * always posted to an idle, so `done` runs after setSourceAsset returns. State changes reach
 * listeners only when the state differs.
 */
#include "plugins/audio_player/gst_audio_player.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "engine/guard.h"
#include "engine/lazy_library.h"
#include "plugins/audio_player/gst_functions.h"

namespace kelvara::plugins {

namespace {

constexpr guint kPlayFlagAudio = 1 << 1;
constexpr guint kPlayFlagSoftVolume = 1 << 4;

// error is null on success; an empty `done` is skipped.
void postDone(engine::AudioDone done, std::exception_ptr error) {
  struct Posted {
    engine::AudioDone done;
    std::exception_ptr error;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* posted = static_cast<Posted*>(data);
        if (posted->done) engine::guarded("audio load completion", [&] { posted->done(posted->error); });
        return G_SOURCE_REMOVE;
      },
      new Posted{std::move(done), std::move(error)}, [](gpointer data) { delete static_cast<Posted*>(data); });
}

}  // namespace

// Returns an empty string when the path is acceptable. For example, "sfx/../a.wav" splits into
// "sfx", "..", "a.wav" and is refused, while "sfx/a.wav" passes.
std::string refusalForAssetPath(const std::string& assetPath) {
  if (assetPath.empty()) return "The asset path is empty";
  if (assetPath.front() == '/') return "The asset path must be relative: " + assetPath;
  std::stringstream parts(assetPath);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part == "..") return "The asset path leaves the assets folder: " + assetPath;
  }
  return {};
}

GstAudioPlayer::GstAudioPlayer(std::string assetsDirectory, const std::string& audioSink)
    : _assetsDirectory(std::move(assetsDirectory)) {
  if (!gstreamerLibrary().load()) {
    throw std::runtime_error("GStreamer is not available: " + gstreamerLibrary().loadError());
  }
  g_autoptr(GError) error = nullptr;
  if (!gst_init_check(nullptr, nullptr, &error)) {
    throw std::runtime_error(std::string("GStreamer is not available: ") + (error ? error->message : "unknown"));
  }
  _playbin = gst_element_factory_make("playbin", nullptr);
  if (!_playbin) throw std::runtime_error("GStreamer has no playbin element");
  // ref_sink takes the floating reference, so the destructor's unref is what frees the playbin.
  gst_object_ref_sink(_playbin);
  g_object_set(_playbin, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
  // An empty sink name leaves the playbin's own sink choice.
  if (!audioSink.empty()) {
    GstElement* sink = gst_element_factory_make(audioSink.c_str(), nullptr);
    if (!sink) {
      // A throwing constructor runs no destructor, so the playbin is released here.
      gst_object_unref(_playbin);
      throw std::runtime_error("GStreamer has no element " + audioSink);
    }
    // "sync" is set only when the sink actually has that property.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync")) g_object_set(sink, "sync", TRUE, nullptr);
    g_object_set(_playbin, "audio-sink", sink, nullptr);
  }
  g_autoptr(GstBus) bus = gst_element_get_bus(_playbin);
  // The watch id is removed in the destructor, which stops messages from reaching a destroyed
  // player.
  _busWatch = gst_bus_add_watch(bus, onBusMessage, this);
}

GstAudioPlayer::~GstAudioPlayer() {
  // The watch is removed first, so no bus message reaches the player while it is being torn down.
  if (_busWatch) g_source_remove(_busWatch);
  // A load still prerolling gets its answer, so that nobody waits on it for ever.
  finishLoad(std::make_exception_ptr(std::runtime_error("The audio player was closed")));
  gst_element_set_state(_playbin, GST_STATE_NULL);
  gst_object_unref(_playbin);
}

void GstAudioPlayer::setSourceAsset(const std::string& assetPath, engine::AudioDone done) {
  // The earlier load is answered with an error before the new one starts.
  if (_loading) finishLoad(std::make_exception_ptr(std::runtime_error("Replaced by another sound")));
  unload();
  if (std::string refusal = refusalForAssetPath(assetPath); !refusal.empty()) {
    // Refusals are posted as well, so `done` never runs inside this call.
    postDone(std::move(done), std::make_exception_ptr(std::invalid_argument(refusal)));
    return;
  }
  g_autofree gchar* file = g_build_filename(_assetsDirectory.c_str(), assetPath.c_str(), nullptr);
  if (!g_file_test(file, G_FILE_TEST_IS_REGULAR)) {
    postDone(std::move(done), std::make_exception_ptr(std::runtime_error("Asset not found: " + assetPath)));
    return;
  }
  g_autofree gchar* uri = g_filename_to_uri(file, nullptr, nullptr);
  g_object_set(_playbin, "uri", uri, nullptr);
  // An empty `done` becomes a no-op, so _loading is still set and ASYNC_DONE still recognises the
  // load.
  _loading = done ? std::move(done) : [](std::exception_ptr) {};
  if (gst_element_set_state(_playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    finishLoad(std::make_exception_ptr(std::runtime_error("Cannot play asset: " + assetPath)));
    unload();
  }
}

void GstAudioPlayer::setVolume(double volume) {
  // The volume is clamped, so 1.5 becomes 1.0 and -0.2 becomes 0.0.
  g_object_set(_playbin, "volume", std::clamp(volume, 0.0, 1.0), nullptr);
}

void GstAudioPlayer::requireLoaded() const {
  if (!_loaded) throw std::logic_error("No sound is loaded");
}

void GstAudioPlayer::seek(std::chrono::milliseconds position) {
  requireLoaded();
  // A negative position becomes 0, and 1500 ms becomes 1500 * GST_MSECOND nanoseconds.
  const gint64 at = std::max<gint64>(0, position.count()) * GST_MSECOND;
  if (!gst_element_seek_simple(_playbin, GST_FORMAT_TIME,
                               static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), at)) {
    throw std::runtime_error("The sound cannot seek");
  }
}

void GstAudioPlayer::resume() {
  requireLoaded();
  if (gst_element_set_state(_playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    throw std::runtime_error("The sound cannot play");
  }
  setState(engine::PlayerState::playing);
}

void GstAudioPlayer::pause() {
  // Pausing with nothing loaded is a no-op, whereas resume throws in that case.
  if (!_loaded) return;
  gst_element_set_state(_playbin, GST_STATE_PAUSED);
  setState(engine::PlayerState::paused);
}

void GstAudioPlayer::setState(engine::PlayerState state) {
  if (state == _state) return;
  _state = state;
  _listeners.emit(state);
}

void GstAudioPlayer::finishLoad(std::exception_ptr error) {
  // std::exchange empties _loading before posting, so a second call does nothing.
  if (!_loading) return;
  postDone(std::exchange(_loading, {}), std::move(error));
}

void GstAudioPlayer::unload() {
  gst_element_set_state(_playbin, GST_STATE_NULL);
  _loaded = false;
  // Listeners hear "stopped" only if the player was in another state.
  setState(engine::PlayerState::stopped);
}

gboolean GstAudioPlayer::onBusMessage(GstBus*, GstMessage* message, gpointer self) {
  engine::guarded("audio bus message", [&] { static_cast<GstAudioPlayer*>(self)->handle(message); });
  // G_SOURCE_CONTINUE keeps the watch for later messages.
  return G_SOURCE_CONTINUE;
}

void GstAudioPlayer::handle(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
      // ASYNC_DONE also follows flushing seeks; it completes a load only while one is pending.
      if (_loading) {
        _loaded = true;
        finishLoad(nullptr);
      }
      break;
    case GST_MESSAGE_EOS:
      if (_releaseMode == engine::ReleaseMode::stop) {
        // Keep the sound: a seek to the start and resume play it again.
        gst_element_set_state(_playbin, GST_STATE_PAUSED);
      } else {
        // Outside stop mode the sound is released, so resume and seek throw until another asset is
        // set.
        gst_element_set_state(_playbin, GST_STATE_NULL);
        _loaded = false;
      }
      setState(engine::PlayerState::completed);
      break;
    case GST_MESSAGE_ERROR: {
      g_autoptr(GError) error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      const std::string text = error ? error->message : "unknown error";
      // An error during a load goes to its `done`; otherwise it is only logged. Either way the
      // player unloads.
      if (_loading) {
        finishLoad(std::make_exception_ptr(std::runtime_error("Cannot play the sound: " + text)));
      } else {
        std::fprintf(stderr, "Audio playback failed: %s\n", text.c_str());
      }
      unload();
      break;
    }
    default:
      break;
  }
}

}  // namespace kelvara::plugins
