#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/base/event_stream.h"
#include "app/core/audio/audio_player.h"
#include "engine/plugin_interfaces.h"

namespace kelvara {

// The app's audio player over a player of the audio plugin. Loads, which the plugin finishes
// later through a callback, become awaitable; the plugin's refusals (no sound loaded) raise
// from the awaited operation; its state changes, the end of a sound among them, are passed on.
class PluginAudioPlayer final : public AudioPlayer {
 public:
  explicit PluginAudioPlayer(std::unique_ptr<engine::AudioPlayer> player);

  Task<void> setReleaseMode(ReleaseMode mode) override;
  Task<void> setSourceAsset(std::string assetPath) override;
  Task<void> setVolume(double volume) override;
  Task<void> seek(Micros position) override;
  Task<void> resume() override;
  Task<void> pause() override;

  bool isPlaying() const override { return _player->isPlaying(); }
  EventStream<PlayerState>& stateChanges() override { return _stateChanges; }

 private:
  std::unique_ptr<engine::AudioPlayer> _player;
  EventStream<PlayerState> _stateChanges;
  engine::Connection _pluginStates;
};

// Makes players on `playback` while that plugin lives: none when it is missing or gone, and
// it raises what the plugin raises when it cannot make one.
std::function<std::unique_ptr<AudioPlayer>()> pluginPlayerFactory(std::weak_ptr<engine::AudioPlayback> playback);

}  // namespace kelvara
