/*
 * Publishes an AudioPlayerPlugin rooted at the engine's assets directory; each createPlayer call
 * builds a new GStreamer player using that directory and the plugin's sink.
 */
#include "plugins/audio_player/audio_player_plugin.h"

#include "engine/assets.h"
#include "plugins/audio_player/gst_audio_player.h"

namespace kelvara::plugins {

std::unique_ptr<engine::AudioPlayer> AudioPlayerPlugin::createPlayer() {
  return std::make_unique<GstAudioPlayer>(_assetsDirectory, _audioSink);
}

void registerAudioPlayerPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(std::make_shared<AudioPlayerPlugin>(engine::assetsDirectory()));
}

}  // namespace kelvara::plugins
