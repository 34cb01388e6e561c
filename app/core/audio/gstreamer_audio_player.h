#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/base/completion.h"
#include "app/core/audio/audio_player.h"

struct _GstElement;
struct _GstMessage;
struct _GstBus;

namespace kelvara {

// An audio player on a GStreamer playbin, driven from the default main context. Loading a
// sound prerolls it (so a missing or undecodable file fails the load, not the playback);
// the end of a sound pauses the pipeline with the sound kept, as release mode "stop" asks.
class GstreamerAudioPlayer final : public AudioPlayer {
 public:
  struct Options {
    // Folder that asset paths are read from (the bundle's data folder).
    std::string assetRoot;
    // Launch description of the audio sink, e.g. "fakesink sync=true". Without one the
    // KELVARA_AUDIO_SINK environment variable is used when set, else the automatic sink.
    std::optional<std::string> audioSink;
  };

  // Raises when GStreamer, its playbin or the requested sink is not available.
  static std::unique_ptr<GstreamerAudioPlayer> create(Options options);
  ~GstreamerAudioPlayer() override;
  GstreamerAudioPlayer(const GstreamerAudioPlayer&) = delete;
  GstreamerAudioPlayer& operator=(const GstreamerAudioPlayer&) = delete;

  Task<void> setReleaseMode(ReleaseMode mode) override;
  Task<void> setSourceAsset(std::string assetPath) override;
  Task<void> setVolume(double volume) override;
  Task<void> seek(Micros position) override;
  Task<void> resume() override;
  Task<void> pause() override;

  bool isPlaying() const override { return _state == PlayerState::playing; }
  EventStream<PlayerState>& stateChanges() override { return _stateChanges; }

 private:
  GstreamerAudioPlayer(_GstElement* playbin, std::string assetRoot);

  static int onBusMessage(_GstBus* bus, _GstMessage* message, void* self);
  void handleBusMessage(_GstMessage* message);
  // Drops the loaded sound and fails a load still waiting for its preroll.
  void unload(const std::string& reason);
  void setState(PlayerState state);

  _GstElement* _playbin;
  std::string _assetRoot;
  unsigned _busWatch = 0;
  bool _loaded = false;
  PlayerState _state = PlayerState::stopped;
  ReleaseMode _releaseMode = ReleaseMode::stop;
  std::optional<Completion<void>> _preroll;
  EventStream<PlayerState> _stateChanges;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kelvara
