#pragma once

#include <string>

#include "engine/plugin_interfaces.h"

namespace kelvara::plugins {

// Plays files of the program's assets folder with GStreamer.
class AudioPlayerPlugin : public engine::AudioPlayback {
 public:
  // `audioSink`: see GstAudioPlayer; tests pass "fakesink".
  explicit AudioPlayerPlugin(std::string assetsDirectory, std::string audioSink = {})
      : _assetsDirectory(std::move(assetsDirectory)), _audioSink(std::move(audioSink)) {}

  std::unique_ptr<engine::AudioPlayer> createPlayer() override;

 private:
  std::string _assetsDirectory;
  std::string _audioSink;
};

void registerAudioPlayerPlugin(engine::PluginRegistrar& registrar);

}  // namespace kelvara::plugins
