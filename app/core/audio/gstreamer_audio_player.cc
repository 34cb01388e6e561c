/*
 * Plays bundled sound files through one audio-only playbin whose bus messages arrive on the
 * default main context. create builds the pipeline, with an optional custom sink, and the
 * constructor attaches the bus watch. setSourceAsset resets the pipeline, points it at the file
 * and waits for the bus to report the preroll done or an error before setting _loaded. seek and
 * resume require that flag. The bus handler ends pending loads, parks the sound at its end on EOS
 * and unloads on errors, and setState emits only real changes.
 */
#include "app/core/audio/gstreamer_audio_player.h"

#include <gst/gst.h>

#include <cstdlib>
#include <stdexcept>

#include "app/base/log.h"

namespace kelvara {
namespace {

constexpr guint kPlayFlagAudio = 0x2;  // playbin's GST_PLAY_FLAG_AUDIO: no video or subtitle branches

// Takes ownership of error and frees it, appending its message when there is one, e.g. "Cannot
// address the sound file: <message>".
std::runtime_error errorFrom(const std::string& what, GError* error) {
  std::string text = what;
  if (error) {
    text += ": ";
    text += error->message;
    g_error_free(error);
  }
  return std::runtime_error(text);
}

// A requested sink wins, then a non-empty KELVARA_AUDIO_SINK. An empty or unset variable gives
// none, which leaves playbin's own sink.
std::optional<std::string> sinkDescription(const std::optional<std::string>& requested) {
  if (requested) return requested;
  const char* fromEnvironment = std::getenv("KELVARA_AUDIO_SINK");
  if (fromEnvironment && *fromEnvironment) return std::string(fromEnvironment);
  return std::nullopt;
}

}  // namespace

std::unique_ptr<GstreamerAudioPlayer> GstreamerAudioPlayer::create(Options options) {
  GError* error = nullptr;
  if (!gst_init_check(nullptr, nullptr, &error)) throw errorFrom("GStreamer is not available", error);
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) throw std::runtime_error("GStreamer has no playbin element");
  // Takes the element's floating reference, so the player holds the one reference that the
  // destructor releases.
  gst_object_ref_sink(playbin);
  g_object_set(playbin, "flags", kPlayFlagAudio, nullptr);
  if (auto description = sinkDescription(options.audioSink)) {
    GstElement* sink = gst_parse_bin_from_description(description->c_str(), TRUE, &error);
    if (!sink) {
      // Released here because no player exists yet to own the playbin.
      gst_object_unref(playbin);
      throw errorFrom("Cannot make the audio sink \"" + *description + "\"", error);
    }
    g_object_set(playbin, "audio-sink", sink, nullptr);  // playbin takes the floating reference
  }
  return std::unique_ptr<GstreamerAudioPlayer>(new GstreamerAudioPlayer(playbin, std::move(options.assetRoot)));
}

GstreamerAudioPlayer::GstreamerAudioPlayer(GstElement* playbin, std::string assetRoot)
    : _playbin(playbin), _assetRoot(std::move(assetRoot)) {
  GstBus* bus = gst_element_get_bus(_playbin);
  // The watch delivers bus messages to onBusMessage, with this as its data, until the destructor
  // removes it.
  _busWatch = gst_bus_add_watch(bus, reinterpret_cast<GstBusFunc>(&GstreamerAudioPlayer::onBusMessage), this);
  gst_object_unref(bus);
}

GstreamerAudioPlayer::~GstreamerAudioPlayer() {
  // Expiring _alive first lets a load suspended on its preroll see, once resumed, that the player
  // is gone. The watch is removed before the pipeline stops.
  _alive.reset();
  if (_busWatch) g_source_remove(_busWatch);
  if (_preroll) _preroll->setError(std::make_exception_ptr(std::runtime_error("The audio player was closed")));
  gst_element_set_state(_playbin, GST_STATE_NULL);
  gst_object_unref(_playbin);
}

Task<void> GstreamerAudioPlayer::setReleaseMode(ReleaseMode mode) {
  _releaseMode = mode;
  co_return;
}

Task<void> GstreamerAudioPlayer::setSourceAsset(std::string assetPath) {
  // Fails any load still waiting with this reason and returns the pipeline to NULL. Stopped is
  // emitted only if the state was something else.
  unload("Another sound is being loaded");
  setState(PlayerState::stopped);

  std::unique_ptr<gchar, decltype(&g_free)> file(g_build_filename(_assetRoot.c_str(), assetPath.c_str(), nullptr),
                                                 &g_free);
  if (!g_file_test(file.get(), G_FILE_TEST_IS_REGULAR))
    throw std::runtime_error(std::string("Sound file not found: ") + file.get());
  GError* error = nullptr;
  std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(file.get(), nullptr, &error), &g_free);
  if (!uri) throw errorFrom("Cannot address the sound file", error);
  g_object_set(_playbin, "uri", uri.get(), nullptr);

  // Pausing prerolls the file. FAILURE is an immediate error, and ASYNC means the bus will report
  // the outcome. Any other return means the preroll is already done.
  const GstStateChangeReturn change = gst_element_set_state(_playbin, GST_STATE_PAUSED);
  if (change == GST_STATE_CHANGE_FAILURE) {
    unload("Failed");
    throw std::runtime_error(std::string("Cannot load the sound file ") + file.get());
  }
  if (change == GST_STATE_CHANGE_ASYNC) {
    // Taken before the wait, since after it the player may no longer exist and only the weak
    // pointer can be checked.
    std::weak_ptr<bool> alive = _alive;
    Completion<void> preroll;
    _preroll = preroll;
    co_await preroll;  // the bus reports the preroll's end or its error
    if (alive.expired()) throw std::runtime_error("The audio player was closed");
  }
  _loaded = true;
}

Task<void> GstreamerAudioPlayer::setVolume(double volume) {
  g_object_set(_playbin, "volume", volume, nullptr);
  co_return;
}

Task<void> GstreamerAudioPlayer::seek(Micros position) {
  if (!_loaded) throw std::runtime_error("No sound is loaded");
  const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT);
  // GST_USECOND turns microseconds into nanoseconds, e.g. Micros(1500) gives 1500000 ns. FLUSH
  // drops queued data, and KEY_UNIT snaps to a key unit.
  if (!gst_element_seek_simple(_playbin, GST_FORMAT_TIME, flags, position.count() * GST_USECOND))
    throw std::runtime_error("The sound cannot be moved to that position");
  co_return;
}

Task<void> GstreamerAudioPlayer::resume() {
  if (!_loaded) throw std::runtime_error("No sound is loaded");
  // An ASYNC return counts as success; only FAILURE raises, and the state becomes playing only
  // after that check.
  if (gst_element_set_state(_playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    throw std::runtime_error("The sound cannot be played");
  setState(PlayerState::playing);
  co_return;
}

Task<void> GstreamerAudioPlayer::pause() {
  // Without a loaded sound the pipeline is left alone. Only playing turns to paused; completed or
  // stopped is kept.
  if (_loaded) gst_element_set_state(_playbin, GST_STATE_PAUSED);
  if (_state == PlayerState::playing) setState(PlayerState::paused);
  co_return;
}

int GstreamerAudioPlayer::onBusMessage(GstBus*, GstMessage* message, void* self) {
  // Returning G_SOURCE_CONTINUE keeps the watch installed for later messages.
  runGuarded("Audio player", [&] { static_cast<GstreamerAudioPlayer*>(self)->handleBusMessage(message); });
  return G_SOURCE_CONTINUE;
}

void GstreamerAudioPlayer::handleBusMessage(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
      // Only the playbin's own ASYNC_DONE ends a pending preroll. The completion is taken out and
      // cleared before it is completed, so code run on completion finds no preroll pending.
      if (GST_MESSAGE_SRC(message) == GST_OBJECT(_playbin) && _preroll) {
        auto preroll = std::move(*_preroll);
        _preroll.reset();
        preroll.setValue();
      }
      break;
    case GST_MESSAGE_EOS:
      // Keep the sound loaded and parked at its end; the next play seeks back first.
      gst_element_set_state(_playbin, GST_STATE_PAUSED);
      setState(PlayerState::completed);
      break;
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      // The error text becomes the reason a pending load fails with. The stopped state tells
      // listeners the sound must be loaded again.
      const std::string text = error ? error->message : "unknown playback error";
      if (error) g_error_free(error);
      unload(text);
      setState(PlayerState::stopped);
      break;
    }
    default:
      break;
  }
}

void GstreamerAudioPlayer::unload(const std::string& reason) {
  // Going to NULL drops the file, and a load still waiting is then failed with reason.
  _loaded = false;
  gst_element_set_state(_playbin, GST_STATE_NULL);
  if (_preroll) {
    auto preroll = std::move(*_preroll);
    _preroll.reset();
    preroll.setError(std::make_exception_ptr(std::runtime_error(reason)));
  }
}

void GstreamerAudioPlayer::setState(PlayerState state) {
  // Repeated states are not emitted, so listeners see each change once.
  if (_state == state) return;
  _state = state;
  _stateChanges.emit(state);
}

}  // namespace kelvara
