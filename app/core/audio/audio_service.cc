#include "app/core/audio/audio_service.h"

#include <array>
#include <stdexcept>

#include "app/base/log.h"

namespace kelvara {
namespace {

// The sound ids the settings offer; stored settings name one of them, and nothing else may
// become a file path.
constexpr std::array<std::string_view, 5> kKnownBells = {"bell", "class_start", "class_end", "big_bell", "chime"};

}  // namespace

AudioService::AudioService(PlayerFactory createPlayer) : _createPlayer(std::move(createPlayer)) {}

AudioService::~AudioService() {
  _alive.reset();
  _playerStates.reset();
}

AudioService& AudioService::instance() {
  // Deliberately never destroyed: the bell may ring until the process ends.
  static AudioService* service = new AudioService(nullptr);
  return *service;
}

std::optional<std::string> AudioService::bellAssetPath(std::string_view soundId) {
  for (auto known : kKnownBells) {
    if (soundId == known) return "sounds/" + std::string(soundId) + ".wav";
  }
  return std::nullopt;
}

std::shared_ptr<AudioPlayer> AudioService::_ensureBellPlayer() {
  if (_player) return _player;
  try {
    _player = _createPlayer ? _createPlayer() : nullptr;
  } catch (...) {
    debugLog("Bell player unavailable: " + describeCurrentException());
    _player.reset();
  }
  if (_player) _playerStates = _player->stateChanges().listen([this](PlayerState state) { _onPlayerState(state); });
  return _player;
}

void AudioService::_onPlayerState(PlayerState state) {
  if (state == PlayerState::playing) {
    const std::optional<std::string> owner = _previewOwner;  // a listener may start another preview
    _previewBellPlayingStream.emit(owner);
  } else {
    // The player reports "stopped" only when it lets go of its sound (a playback error, or a
    // new source being set): the next ring must load again.
    if (state == PlayerState::stopped) _loadedSoundId.reset();
    _previewOwner.reset();
    _previewBellPlayingStream.emit(std::nullopt);
  }
}

Task<void> AudioService::_prepare(std::shared_ptr<AudioPlayer> player, std::string assetPath) {
  co_await player->setReleaseMode(ReleaseMode::stop);
  co_await player->setSourceAsset(std::move(assetPath));
  co_await player->setVolume(1.0);
}

Task<void> AudioService::_load(std::shared_ptr<AudioPlayer> player, std::string soundId) {
  if (_loadedSoundId == soundId) co_return;
  auto path = bellAssetPath(soundId);
  if (!path) throw std::invalid_argument("Unknown bell sound \"" + soundId + "\"");
  std::weak_ptr<bool> alive = _alive;
  co_await _prepare(std::move(player), *path);
  if (!alive.expired()) _loadedSoundId = soundId;
}

Task<void> AudioService::playBell(std::string soundId) {
  const std::shared_ptr<AudioPlayer> player = _ensureBellPlayer();
  if (!player) co_return;
  std::weak_ptr<bool> alive = _alive;
  bool failed = false;
  try {
    co_await _load(player, soundId);
    if (alive.expired()) co_return;
    co_await player->seek(Micros(0));
    if (alive.expired()) co_return;
    co_await player->resume();
  } catch (...) {
    failed = true;
    debugLog("Bell not played: " + describeCurrentException());
  }
  if (failed && !alive.expired()) _loadedSoundId.reset();
}

Task<void> AudioService::previewBell(std::string soundId, std::string owner) {
  const std::shared_ptr<AudioPlayer> player = _ensureBellPlayer();
  if (!player) co_return;
  std::weak_ptr<bool> alive = _alive;
  bool failed = false;
  try {
    if (player->isPlaying() && _loadedSoundId == soundId && _previewOwner == owner) {
      co_await player->pause();
      co_return;
    }
    co_await _load(player, soundId);
    if (alive.expired()) co_return;
    const std::optional<std::string> previousOwner = std::exchange(_previewOwner, owner);
    co_await player->seek(Micros(0));
    if (alive.expired()) co_return;
    const bool alreadyPlaying = player->isPlaying();
    co_await player->resume();
    if (alive.expired()) co_return;
    // A player that was playing already reports no change of state, yet this button's
    // preview has started: say so, or the stream would keep naming the other button.
    if (alreadyPlaying && previousOwner != owner && player->isPlaying()) {
      const std::optional<std::string> current = _previewOwner;
      _previewBellPlayingStream.emit(current);
    }
  } catch (...) {
    failed = true;
    debugLog("Bell preview not played: " + describeCurrentException());
  }
  if (failed && !alive.expired()) {
    _loadedSoundId.reset();
    _previewOwner.reset();
  }
}

}  // namespace kelvara
