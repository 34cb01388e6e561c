/*
 * Tests the GStreamer-backed player through its asynchronous calls, each driven to completion with
 * runUntilComplete. The tests load every bell the bundle ships, record the states reported to a
 * listener, and check that std::runtime_error is raised when no sound is loaded or the sink
 * description cannot be built. Each player is created from an asset root and a sink description,
 * and fakesink lets playback run without audio output.
 */
#include "app/core/audio/gstreamer_audio_player.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/base/run_loop.h"
#include "app/core/audio/audio_service.h"
#include "tests/support/audio_sound_folder.h"
#include "tests/support/notify_main_loop.h"

namespace kelvara {
namespace {

using testing::SoundFolder;
using testing::spinUntil;

// Gives the bundle's data folder. If KELVARA_BUNDLE_DIR is unset it returns an empty string, and
// the bell test still runs instead of failing at the start.
std::string bundleData() {
  const char* bundle = std::getenv("KELVARA_BUNDLE_DIR");
  return bundle ? std::string(bundle) + "/data" : std::string();
}

TEST(GstreamerAudioPlayerTest, EveryShippedBellLoadsAndPlays) {
  auto player = GstreamerAudioPlayer::create({bundleData(), std::string("fakesink")});
  for (const char* id : {"bell", "class_start", "class_end", "big_bell", "chime"}) {
    SCOPED_TRACE(id);
    EXPECT_NO_THROW(runUntilComplete(player->setSourceAsset(*AudioService::bellAssetPath(id))));
    EXPECT_NO_THROW(runUntilComplete(player->resume()));
    EXPECT_TRUE(player->isPlaying());
  }
}

TEST(GstreamerAudioPlayerTest, ReportsEveryChangeOfState) {
  SoundFolder sounds;
  sounds.writeTone("bell", 0.2);
  // sync=true makes the sink consume buffers at playback speed, so the 0.2 s tone reaches its end
  // and produces the completed state.
  auto player = GstreamerAudioPlayer::create({sounds.root(), std::string("fakesink sync=true")});
  std::vector<PlayerState> states;
  Subscription listening = player->stateChanges().listen([&](PlayerState s) { states.push_back(s); });

  runUntilComplete(player->setSourceAsset("sounds/bell.wav"));
  runUntilComplete(player->resume());
  runUntilComplete(player->pause());
  EXPECT_FALSE(player->isPlaying());
  runUntilComplete(player->seek(Micros(0)));
  runUntilComplete(player->resume());
  // Completion comes asynchronously after the last resume, so the loop is spun until four states
  // arrive. Setting the source and seeking add no entries.
  ASSERT_TRUE(spinUntil([&] { return states.size() == 4; }));
  EXPECT_EQ(states, (std::vector<PlayerState>{PlayerState::playing, PlayerState::paused, PlayerState::playing,
                                              PlayerState::completed}));
  EXPECT_FALSE(player->isPlaying());
}

TEST(GstreamerAudioPlayerTest, RefusesToPlayWithoutASound) {
  SoundFolder sounds;
  auto player = GstreamerAudioPlayer::create({sounds.root(), std::string("fakesink")});
  // Seeking or resuming with no source throws. A failed load also leaves the player without a
  // source, so the next resume throws too.
  EXPECT_THROW(runUntilComplete(player->seek(Micros(0))), std::runtime_error);
  EXPECT_THROW(runUntilComplete(player->resume()), std::runtime_error);
  EXPECT_THROW(runUntilComplete(player->setSourceAsset("sounds/none.wav")), std::runtime_error);
  EXPECT_THROW(runUntilComplete(player->resume()), std::runtime_error);
  // An unknown element in the sink description fails at creation, not at first playback.
  EXPECT_THROW(GstreamerAudioPlayer::create({sounds.root(), std::string("no-such-element")}), std::runtime_error);
}

}  // namespace
}  // namespace kelvara
