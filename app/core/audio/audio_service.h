#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/event_stream.h"
#include "app/base/task.h"
#include "app/core/audio/audio_player.h"
#include "app/core/audio/bell_player.h"

namespace kelvara {

// Rings the timer's bells and plays the settings screen's bell previews on one player,
// made on first use. Nothing here raises: without a player both operations do nothing, and
// a sound that fails to load or play stays silent and is loaded again by the next call.
class AudioService final : public BellPlayer {
 public:
  // Makes the player; a factory that raises (or returns none) leaves the service silent
  // until a later call manages to make one.
  using PlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

  explicit AudioService(PlayerFactory createPlayer);
  ~AudioService() override;
  AudioService(const AudioService&) = delete;
  AudioService& operator=(const AudioService&) = delete;

  // The process-wide service. It stays silent until start-up gives it a factory (players
  // of the audio plugin) through setPlayerFactory.
  static AudioService& instance();

  // Used from the next call that has no player yet.
  void setPlayerFactory(PlayerFactory createPlayer) { _createPlayer = std::move(createPlayer); }

  // The asset of a known bell ("bell", "class_start", "class_end", "big_bell", "chime"):
  // "sounds/" + id + ".wav". Any other id names no file.
  static std::optional<std::string> bellAssetPath(std::string_view soundId);

  // Rings a bell from its start. Leaves the preview owner as it is.
  Task<void> playBell(std::string soundId) override;
  // A press on a preview button: pauses the preview this button started while it plays,
  // otherwise plays `soundId` from the start for this button.
  Task<void> previewBell(std::string soundId, std::string owner);
  // The owner of the preview that started playing, or none when playback stops, pauses
  // or ends.
  EventStream<std::optional<std::string>>& previewBellPlayingStream() { return _previewBellPlayingStream; }

 private:
  // Shared with the operations under way, which hold it through their waits: the service
  // may go meanwhile.
  std::shared_ptr<AudioPlayer> _ensureBellPlayer();
  static Task<void> _prepare(std::shared_ptr<AudioPlayer> player, std::string assetPath);
  // Loads the sound unless it is the one loaded; raises for an id that names no bell.
  Task<void> _load(std::shared_ptr<AudioPlayer> player, std::string soundId);
  void _onPlayerState(PlayerState state);

  PlayerFactory _createPlayer;
  EventStream<std::optional<std::string>> _previewBellPlayingStream;
  std::optional<std::string> _loadedSoundId;
  std::optional<std::string> _previewOwner;
  std::shared_ptr<AudioPlayer> _player;
  Subscription _playerStates;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kelvara
