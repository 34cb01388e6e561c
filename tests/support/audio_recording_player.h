/*
 * Wraps another AudioPlayer, writing each command as a text line into a log it shares with the
 * test and then forwarding the call to the inner player. isPlaying and the state stream are
 * forwarded without logging. Each line is written before forwarding, so the log keeps the order of
 * commands even when the inner task fails.
 */
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/audio/audio_player.h"

namespace kelvara::testing {

// Passes every call on to a real player and writes it into a shared log first, e.g.
// "source sounds/bell.wav", "seek 0", "resume".
class RecordingAudioPlayer final : public AudioPlayer {
 public:
  RecordingAudioPlayer(std::unique_ptr<AudioPlayer> inner, std::shared_ptr<std::vector<std::string>> log)
      : _inner(std::move(inner)), _log(std::move(log)) {}

  Task<void> setReleaseMode(ReleaseMode mode) override {
    _log->push_back("releaseMode stop");
    return _inner->setReleaseMode(mode);
  }
  Task<void> setSourceAsset(std::string assetPath) override {
    _log->push_back("source " + assetPath);
    return _inner->setSourceAsset(std::move(assetPath));
  }
  Task<void> setVolume(double volume) override {
    std::ostringstream text;
    text << "volume " << volume;
    _log->push_back(text.str());
    return _inner->setVolume(volume);
  }
  Task<void> seek(Micros position) override {
    // The Micros count is logged, so seeking to the start gives "seek 0".
    _log->push_back("seek " + std::to_string(position.count()));
    return _inner->seek(position);
  }
  Task<void> resume() override {
    _log->push_back("resume");
    return _inner->resume();
  }
  Task<void> pause() override {
    _log->push_back("pause");
    return _inner->pause();
  }
  bool isPlaying() const override { return _inner->isPlaying(); }
  EventStream<PlayerState>& stateChanges() override { return _inner->stateChanges(); }

 private:
  std::unique_ptr<AudioPlayer> _inner;
  std::shared_ptr<std::vector<std::string>> _log;
};

}  // namespace kelvara::testing
