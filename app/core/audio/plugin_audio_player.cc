/*
 * Adapts a plugin player to the app's AudioPlayer: enum values are mapped both ways, plugin state
 * changes are re-emitted as app states, and the callback-based load becomes an awaitable
 * completion. The factory makes such players from a plugin held only weakly.
 */
#include "app/core/audio/plugin_audio_player.h"

#include <chrono>
#include <stdexcept>

#include "app/base/completion.h"

namespace kelvara {
namespace {

engine::ReleaseMode toPlugin(ReleaseMode mode) {
  switch (mode) {
    case ReleaseMode::stop:
      break;
  }
  return engine::ReleaseMode::stop;
}

// A value outside the four known ones is reported as stopped.
PlayerState fromPlugin(engine::PlayerState state) {
  switch (state) {
    case engine::PlayerState::stopped:
      return PlayerState::stopped;
    case engine::PlayerState::playing:
      return PlayerState::playing;
    case engine::PlayerState::paused:
      return PlayerState::paused;
    case engine::PlayerState::completed:
      return PlayerState::completed;
  }
  return PlayerState::stopped;
}

}  // namespace

PluginAudioPlayer::PluginAudioPlayer(std::unique_ptr<engine::AudioPlayer> player) : _player(std::move(player)) {
  if (!_player) throw std::invalid_argument("The audio plugin made no player");
  // Each plugin state is mapped and re-emitted on this player's own stream, which is the one
  // callers subscribe to.
  _pluginStates = _player->onStateChanged([this](engine::PlayerState state) { _stateChanges.emit(fromPlugin(state)); });
}

Task<void> PluginAudioPlayer::setReleaseMode(ReleaseMode mode) {
  _player->setReleaseMode(toPlugin(mode));
  co_return;
}

Task<void> PluginAudioPlayer::setSourceAsset(std::string assetPath) {
  Completion<void> loaded;
  // The callback completes a copy of loaded, which ends the wait below. An error passed to it
  // raises from the co_await.
  _player->setSourceAsset(assetPath, [loaded](std::exception_ptr error) mutable {
    if (error) {
      loaded.setError(std::move(error));
    } else {
      loaded.setValue();
    }
  });
  co_await loaded;
}

Task<void> PluginAudioPlayer::setVolume(double volume) {
  _player->setVolume(volume);
  co_return;
}

Task<void> PluginAudioPlayer::seek(Micros position) {
  // duration_cast truncates toward zero, e.g. Micros(1999) becomes 1 ms.
  _player->seek(std::chrono::duration_cast<std::chrono::milliseconds>(position));
  co_return;
}

Task<void> PluginAudioPlayer::resume() {
  _player->resume();
  co_return;
}

Task<void> PluginAudioPlayer::pause() {
  _player->pause();
  co_return;
}

std::function<std::unique_ptr<AudioPlayer>()> pluginPlayerFactory(std::weak_ptr<engine::AudioPlayback> playback) {
  return [playback = std::move(playback)]() -> std::unique_ptr<AudioPlayer> {
    auto plugin = playback.lock();
    // A plugin already destroyed yields no player. A null player from createPlayer makes the
    // constructor raise.
    if (!plugin) return nullptr;
    return std::make_unique<PluginAudioPlayer>(plugin->createPlayer());
  };
}

}  // namespace kelvara
