#pragma once

#include <string>

#include "app/base/event_stream.h"
#include "app/base/task.h"
#include "app/base/time.h"

namespace kelvara {

// What a player reports about itself. `completed` is the end of the sound reached.
enum class PlayerState { stopped, playing, paused, completed };

// What happens at the end of a sound. `stop` keeps the sound loaded, so it can be played again
// from the start without loading it anew.
enum class ReleaseMode { stop };

// One audio player. Every operation runs on the UI thread and raises when the player cannot
// do it (no sound loaded, a file that is missing or cannot be decoded).
class AudioPlayer {
 public:
  virtual ~AudioPlayer() = default;

  virtual Task<void> setReleaseMode(ReleaseMode mode) = 0;
  // Loads a sound from the program's assets, e.g. "sounds/bell.wav".
  virtual Task<void> setSourceAsset(std::string assetPath) = 0;
  virtual Task<void> setVolume(double volume) = 0;
  virtual Task<void> seek(Micros position) = 0;
  virtual Task<void> resume() = 0;
  virtual Task<void> pause() = 0;

  virtual bool isPlaying() const = 0;
  // Fires on every change of the player's state.
  virtual EventStream<PlayerState>& stateChanges() = 0;
};

}  // namespace kelvara
