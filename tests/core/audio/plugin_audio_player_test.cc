/*
 * Tests PluginAudioPlayer over players made by an AudioPlayerPlugin rooted at a temporary asset
 * folder, awaiting each asynchronous call with runUntilComplete or co_await. Before each test the
 * fixture writes a 200 ms tone, a 3 s tone and a file with a RIFF header but no sound. This lets
 * loads finish quickly, keep playing, or fail. The tests cover the bundled bells, the sequence of
 * reported states, recovery after failed loads, and a player destroyed while its load is still
 * pending.
 */
#include "app/core/audio/plugin_audio_player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "app/base/run_loop.h"
#include "app/core/audio/audio_service.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "tests/support/plugin_test_env.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::waitFor;

class PluginAudioPlayerTest : public ::testing::Test {
 protected:
  PluginAudioPlayerTest() {
    testing::writeToneWav(assets.prepareFile("sounds/short.wav"), 200ms);
    testing::writeToneWav(assets.prepareFile("sounds/long.wav"), 3s);
    assets.write("sounds/broken.wav", "RIFF and then no sound at all");
  }

  // Declaration order matters here: the folder is built first, the plugin from its path, and the
  // player from the plugin.
  testing::TempDir assets;
  plugins::AudioPlayerPlugin plugin{assets.path(), "fakesink"};
  PluginAudioPlayer player{plugin.createPlayer()};
};

TEST_F(PluginAudioPlayerTest, EveryShippedBellLoadsAndPlays) {
  const char* bundle = std::getenv("KELVARA_BUNDLE_DIR");
  // A missing bundle directory fails the test here, instead of loading from an empty root as the
  // GStreamer test does.
  ASSERT_NE(bundle, nullptr);
  plugins::AudioPlayerPlugin shipped(std::string(bundle) + "/data", "fakesink");
  PluginAudioPlayer bells(shipped.createPlayer());
  for (const char* id : {"bell", "class_start", "class_end", "big_bell", "chime"}) {
    SCOPED_TRACE(id);
    EXPECT_NO_THROW(runUntilComplete(bells.setSourceAsset(*AudioService::bellAssetPath(id))));
    EXPECT_NO_THROW(runUntilComplete(bells.resume()));
    EXPECT_TRUE(bells.isPlaying());
  }
}

TEST_F(PluginAudioPlayerTest, ReportsEveryChangeOfStateUpToTheSoundsEnd) {
  std::vector<PlayerState> states;
  Subscription listening = player.stateChanges().listen([&](PlayerState s) { states.push_back(s); });

  // With ReleaseMode::stop, the short sound running out is reported as completed. Setting the mode
  // adds no state entry.
  runUntilComplete(player.setReleaseMode(ReleaseMode::stop));
  runUntilComplete(player.setSourceAsset("sounds/short.wav"));
  runUntilComplete(player.resume());
  runUntilComplete(player.pause());
  EXPECT_FALSE(player.isPlaying());
  runUntilComplete(player.seek(Micros(0)));
  runUntilComplete(player.resume());
  EXPECT_TRUE(player.isPlaying());
  // isPlaying was still true just before this. waitFor polls until the 200 ms tone ends and the
  // fourth state, completed, arrives.
  ASSERT_TRUE(waitFor([&] { return states.size() == 4; }));
  EXPECT_EQ(states, (std::vector<PlayerState>{PlayerState::playing, PlayerState::paused, PlayerState::playing,
                                              PlayerState::completed}));
  EXPECT_FALSE(player.isPlaying());
}

TEST_F(PluginAudioPlayerTest, AFailedLoadRaisesWhenAwaitedAndTheNextLoadWorks) {
  // Before any load, seek and resume throw std::logic_error, where the GStreamer player throws
  // runtime_error.
  EXPECT_THROW(runUntilComplete(player.seek(Micros(0))), std::logic_error);
  EXPECT_THROW(runUntilComplete(player.resume()), std::logic_error);
  // Each of these fails the load: a missing file, a file with no audio, and a path that climbs out
  // of the asset root. Any std::exception is accepted, and each failure leaves the player with no
  // source for resume.
  for (const char* path : {"sounds/missing.wav", "sounds/broken.wav", "../sounds/short.wav"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(runUntilComplete(player.setSourceAsset(path)), std::exception);
    EXPECT_THROW(runUntilComplete(player.resume()), std::logic_error);
  }
  // The 3 s sound is still playing when isPlaying is checked just after resume.
  runUntilComplete(player.setSourceAsset("sounds/long.wav"));
  runUntilComplete(player.resume());
  EXPECT_TRUE(player.isPlaying());
}

TEST_F(PluginAudioPlayerTest, APlayerClosedWhileLoadingFailsTheLoad) {
  auto closing = std::make_unique<PluginAudioPlayer>(plugin.createPlayer());
  std::optional<bool> failed;
  auto load = [&]() -> Task<void> {
    try {
      co_await closing->setSourceAsset("sounds/long.wav");
      failed = false;
    } catch (const std::runtime_error&) {
      failed = true;
    }
  };
  // detach starts the coroutine, which suspends inside setSourceAsset. The player is then
  // destroyed while that load is pending, and the awaited load must end in runtime_error, not
  // success.
  detach(load(), "load");
  closing.reset();  // before the main loop has had a chance to finish the preroll
  ASSERT_TRUE(waitFor([&] { return failed.has_value(); }));
  EXPECT_TRUE(*failed);
}

}  // namespace
}  // namespace kelvara
