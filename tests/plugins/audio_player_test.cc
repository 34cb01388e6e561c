/*
 * Exercises the GStreamer-backed player through its engine::AudioPlayer interface, using tone WAV
 * files written into a temporary assets folder. Output goes to a fakesink, so sounds play in real
 * time with no device. Each test gets a fresh player whose state changes are recorded in order.
 * Loads complete asynchronously and are awaited. TearDown drops the listener before the player and
 * then drains pending events. The tests cover replaying a kept sound, pausing and restarting,
 * release at the end, rejected asset paths and volume clamping.
 */
#include "plugins/audio_player/audio_player_plugin.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "plugins/audio_player/gst_audio_player.h"
#include "tests/support/plugin_test_env.h"

namespace kelvara::plugins {
namespace {

using engine::PlayerState;
using engine::ReleaseMode;
using kelvara::testing::waitFor;
using namespace std::chrono_literals;

// Sounds play in real time into a fake sink, so their ends come from the pipeline itself.
class AudioPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelvara::testing::writeToneWav(_assets.prepareFile("sounds/short.wav"), 200ms);
    kelvara::testing::writeToneWav(_assets.prepareFile("sounds/long.wav"), 3000ms);
    _assets.write("sounds/broken.wav", "RIFF this is not a sound");
    // The plugin is local to SetUp, while the player it creates lives on in _player for the whole
    // test.
    AudioPlayerPlugin plugin(_assets.path(), "fakesink");
    _player = plugin.createPlayer();
    _listening = _player->onStateChanged([this](PlayerState s) { _states.push_back(s); });
  }
  void TearDown() override {
    _listening.reset();
    _player.reset();
    kelvara::testing::drainPending();
  }

  // The load's error text, "" when the sound is ready.
  std::string load(const std::string& path) {
    bool done = false;
    std::string error;
    // A null exception_ptr means the sound is ready; otherwise its what() text becomes the
    // returned error.
    _player->setSourceAsset(path, [&](std::exception_ptr e) {
      done = true;
      if (!e) return;
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        error = x.what();
      }
    });
    EXPECT_FALSE(done);  // never inside the call
    EXPECT_TRUE(waitFor([&] { return done; }));
    return error;
  }
  void play() {
    // Seeking to the start before resuming makes each play begin at zero, also after the sound has
    // completed or been paused midway.
    _player->seek(0ms);
    _player->resume();
  }

  kelvara::testing::TempDir _assets;
  std::unique_ptr<engine::AudioPlayer> _player;
  engine::Connection _listening;
  std::vector<PlayerState> _states;
};

TEST_F(AudioPlayerTest, AKeptSoundPlaysToItsEndAndPlaysAgainFromTheStart) {
  _player->setReleaseMode(ReleaseMode::stop);
  ASSERT_EQ(load("sounds/short.wav"), "");
  _player->setVolume(1.0);
  for (int round = 0; round < 2; ++round) {
    play();
    EXPECT_TRUE(_player->isPlaying());
    ASSERT_TRUE(waitFor([&] { return _player->state() == PlayerState::completed; }));
    EXPECT_FALSE(_player->isPlaying());
  }
  // Exactly one playing and one completed per round, so a replay emits no extra stopped or paused
  // state.
  EXPECT_EQ(_states, (std::vector<PlayerState>{PlayerState::playing, PlayerState::completed, PlayerState::playing,
                                               PlayerState::completed}));
}

TEST_F(AudioPlayerTest, PauseHoldsThePlaybackAndSeekToTheStartRestartsIt) {
  _player->setReleaseMode(ReleaseMode::stop);
  ASSERT_EQ(load("sounds/long.wav"), "");
  play();
  _player->pause();
  EXPECT_EQ(_player->state(), PlayerState::paused);
  EXPECT_FALSE(_player->isPlaying());
  play();  // a press on another preview button restarts while playing
  play();
  EXPECT_TRUE(_player->isPlaying());
  // The two plays after the pause add a single playing: the second one, made while already
  // playing, reports no new state.
  EXPECT_EQ(_states, (std::vector<PlayerState>{PlayerState::playing, PlayerState::paused, PlayerState::playing}));
}

TEST_F(AudioPlayerTest, ReleaseModeLetsGoOfTheSoundAtItsEnd) {
  _player->setReleaseMode(ReleaseMode::release);
  ASSERT_EQ(load("sounds/short.wav"), "");
  play();
  ASSERT_TRUE(waitFor([&] { return _player->state() == PlayerState::completed; }));
  // In release mode the sound is let go once it completes, so a later resume has nothing to play
  // and throws.
  EXPECT_THROW(_player->resume(), std::logic_error);
}

TEST_F(AudioPlayerTest, ASoundThatCannotBeLoadedFailsAndTheNextLoadWorks) {
  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"sounds/missing.wav", "Asset not found: sounds/missing.wav"},
      {"../short.wav", "The asset path leaves the assets folder: ../short.wav"},
      {"sounds/../../short.wav", "The asset path leaves the assets folder: sounds/../../short.wav"},
      {"/etc/passwd", "The asset path must be relative: /etc/passwd"},
      {"", "The asset path is empty"},
      {"sounds/broken.wav", "Cannot play the sound: "},
  };
  for (const Case& c : cases) {
    const std::string error = load(c.path);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.path << ": " << error;
    // A failed load leaves no playable sound, so resume throws rather than replaying the previous
    // one.
    EXPECT_THROW(_player->resume(), std::logic_error) << c.path;
    EXPECT_FALSE(_player->isPlaying());
  }
  // After every kind of failure, the player still loads and plays a valid sound.
  ASSERT_EQ(load("sounds/short.wav"), "");
  EXPECT_NO_THROW(play());
}

TEST_F(AudioPlayerTest, TheVolumeIsKeptBetweenSilenceAndFull) {
  auto* gst = dynamic_cast<GstAudioPlayer*>(_player.get());
  ASSERT_NE(gst, nullptr);
  // Volumes are clamped to between 0 and 1: 1.5 is kept as 1.0 and -1.0 as 0.0, while 0.25 passes
  // unchanged.
  for (auto [asked, kept] : std::vector<std::pair<double, double>>{{0.25, 0.25}, {1.5, 1.0}, {-1.0, 0.0}}) {
    _player->setVolume(asked);
    double volume = -1;
    // Reads the volume back from the pipeline's own property, so the check covers what GStreamer
    // received and not just what the player stored.
    g_object_get(gst->pipeline(), "volume", &volume, nullptr);
    EXPECT_DOUBLE_EQ(volume, kept) << asked;
  }
}

}  // namespace
}  // namespace kelvara::plugins
