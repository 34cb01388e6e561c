#pragma once

#include <gst/gst.h>

#include <string>

#include "engine/plugin_interfaces.h"

namespace kelvara::plugins {

// One sound at a time through a GStreamer playbin. The state it reports is the one asked
// for (resume: playing at once), except that the end of a sound and a playback failure
// come from the pipeline's bus on the main loop. A load waits for the sound's preroll, so a
// missing or undecodable file fails the load; a player destroyed mid-load fails it too.
class GstAudioPlayer : public engine::AudioPlayer {
 public:
  // `audioSink`: a GStreamer element name for the output, or empty for playbin's own
  // choice of the desktop's sound output.
  GstAudioPlayer(std::string assetsDirectory, const std::string& audioSink);
  ~GstAudioPlayer() override;

  void setReleaseMode(engine::ReleaseMode mode) override { _releaseMode = mode; }
  void setSourceAsset(const std::string& assetPath, engine::AudioDone done) override;
  void setVolume(double volume) override;
  void seek(std::chrono::milliseconds position) override;
  void resume() override;
  void pause() override;
  engine::PlayerState state() const override { return _state; }
  engine::Connection onStateChanged(std::function<void(engine::PlayerState)> listener) override {
    return _listeners.add(std::move(listener));
  }

  GstElement* pipeline() const { return _playbin; }

 private:
  static gboolean onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
  void handle(GstMessage* message);
  void requireLoaded() const;
  void setState(engine::PlayerState state);
  void finishLoad(std::exception_ptr error);
  void unload();

  std::string _assetsDirectory;
  GstElement* _playbin = nullptr;
  guint _busWatch = 0;
  engine::ReleaseMode _releaseMode = engine::ReleaseMode::release;
  bool _loaded = false;
  engine::AudioDone _loading;  // set while a sound prerolls
  engine::PlayerState _state = engine::PlayerState::stopped;
  engine::CallbackList<engine::PlayerState> _listeners{"audio state listener"};
};

// Why `assetPath` may not name an asset (absolute, empty, or climbing out with ".."), or
// an empty text when it may.
std::string refusalForAssetPath(const std::string& assetPath);

}  // namespace kelvara::plugins
