/*
 * Tests AudioService, which rings named bells and toggles per-button previews through one reused
 * player that a factory makes on first need. The fixture wraps the audio plugin's real player, on
 * the "fakesink" sink, in a RecordingAudioPlayer that appends each call to a shared log, so tests
 * compare call sequences: a fresh load is releaseMode, source, volume, seek 0 and resume, while
 * repeating the loaded sound is only seek 0 and resume. Preview ownership is observed through
 * previewBellPlayingStream, where a button id means that button's preview started and nullopt
 * means a preview stopped. Other tests cover broken sound files, unknown bell ids, a factory that
 * throws or yields null, and a service destroyed mid-ring.
 */
#include "app/core/audio/audio_service.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/base/completion.h"
#include "app/base/run_loop.h"
#include "app/core/audio/plugin_audio_player.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "tests/support/audio_recording_player.h"
#include "tests/support/plugin_test_env.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::RecordingAudioPlayer;
using testing::waitFor;
using Log = std::vector<std::string>;
using Events = std::vector<std::optional<std::string>>;

// The service over the audio plugin's real player, on a sink that keeps time but makes no sound.
class AudioServiceTest : public ::testing::Test {
 protected:
  AudioServiceTest() {
    // Long enough to be still playing when a test presses a button again.
    for (const char* id : {"bell", "chime", "big_bell"}) writeSound(id, 3s);
  }

  void writeSound(const std::string& id, std::chrono::milliseconds length) {
    // Also used to repair a sound a test has broken, overwriting the file.
    testing::writeToneWav(assets.prepareFile(soundFile(id)), length);
  }
  static std::string soundFile(const std::string& id) { return "sounds/" + id + ".wav"; }

  std::unique_ptr<AudioPlayer> makePlayer() {
    ++playersMade;
    // The recorder logs each call into the shared log before passing it on; lastPlayer keeps a raw
    // pointer so tests can emit state changes on it.
    auto player = std::make_unique<RecordingAudioPlayer>(std::make_unique<PluginAudioPlayer>(plugin.createPlayer()), log);
    lastPlayer = player.get();
    return player;
  }
  // Only the calls that load a sound.
  Log sources() const {
    Log out;
    for (const auto& call : *log)
      if (call.rfind("source ", 0) == 0) out.push_back(call);
    return out;
  }
  // The calls since the last look.
  Log newCalls() {
    // Returns the entries after index seen, then moves seen to the end.
    Log out(log->begin() + static_cast<long>(seen), log->end());
    seen = log->size();
    return out;
  }

  testing::TempDir assets;
  plugins::AudioPlayerPlugin plugin{assets.path(), "fakesink"};
  std::shared_ptr<Log> log = std::make_shared<Log>();
  size_t seen = 0;
  int playersMade = 0;
  AudioPlayer* lastPlayer = nullptr;
  // Declared after plugin and log, so it is destroyed before them and its player never outlives
  // either.
  AudioService audio{[this] { return makePlayer(); }};
  Events events;
  // Declared after events, so the subscription ends before the vector it writes to is destroyed.
  Subscription listening =
      audio.previewBellPlayingStream().listen([this](const auto& owner) { events.push_back(owner); });
};

TEST_F(AudioServiceTest, RingingTheSameBellTwiceLoadsItOnce) {
  runUntilComplete(audio.playBell("bell"));
  EXPECT_EQ(newCalls(), (Log{"releaseMode stop", "source sounds/bell.wav", "volume 1", "seek 0", "resume"}));
  runUntilComplete(audio.playBell("bell"));
  // The same sound is still loaded, so the second ring only rewinds and resumes, on the same
  // single player.
  EXPECT_EQ(newCalls(), (Log{"seek 0", "resume"}));
  EXPECT_EQ(playersMade, 1);
}

// A player that lets go of its sound (a playback error mid-ring) reports "stopped"; the next
// ring must load the sound again instead of seeking in nothing.
TEST_F(AudioServiceTest, AfterThePlayerLetsGoOfItsSoundTheNextRingLoadsAgain) {
  runUntilComplete(audio.playBell("bell"));
  ASSERT_NE(lastPlayer, nullptr);
  // Emitting stopped on the player's state stream stands for the player dropping its sound.
  lastPlayer->stateChanges().emit(PlayerState::stopped);
  runUntilComplete(audio.playBell("bell"));
  EXPECT_EQ(sources(), (Log{"source sounds/bell.wav", "source sounds/bell.wav"}));
  EXPECT_TRUE(waitFor([&] { return lastPlayer->isPlaying(); }));
}

TEST_F(AudioServiceTest, RingingTheBellAfterAPreviewOfAnotherSoundLoadsTheBellAgain) {
  runUntilComplete(audio.previewBell("chime", "workBell"));
  runUntilComplete(audio.playBell("bell"));
  runUntilComplete(audio.playBell("bell"));
  // The preview replaced the loaded sound, so the first ring loads the bell and the second reuses
  // it.
  EXPECT_EQ(sources(), (Log{"source sounds/chime.wav", "source sounds/bell.wav"}));
}

TEST_F(AudioServiceTest, APreviewButtonTogglesItsOwnPreview) {
  runUntilComplete(audio.previewBell("chime", "workBell"));
  EXPECT_EQ(events, (Events{"workBell"}));

  runUntilComplete(audio.previewBell("chime", "workBell"));  // a second press pauses
  EXPECT_EQ(newCalls().back(), "pause");
  // nullopt reports that the preview stopped.
  EXPECT_EQ(events, (Events{"workBell", std::nullopt}));

  runUntilComplete(audio.previewBell("chime", "workBell"));  // a third plays from the start
  EXPECT_EQ(newCalls(), (Log{"seek 0", "resume"}));
  EXPECT_EQ(events, (Events{"workBell", std::nullopt, "workBell"}));
}

TEST_F(AudioServiceTest, APressOnAnotherButtonRestartsForThatButton) {
  runUntilComplete(audio.previewBell("chime", "workBell"));
  newCalls();
  runUntilComplete(audio.previewBell("chime", "breakBell"));  // same sound, other button
  // The sound is already loaded, so it only rewinds; ownership passes straight to breakBell with
  // no nullopt between.
  EXPECT_EQ(newCalls(), (Log{"seek 0", "resume"}));
  EXPECT_EQ(events, (Events{"workBell", "breakBell"}));

  runUntilComplete(audio.previewBell("big_bell", "breakBell"));  // same button, other sound
  EXPECT_EQ(newCalls(), (Log{"releaseMode stop", "source sounds/big_bell.wav", "volume 1", "seek 0", "resume"}));
  // A different sound on the same button: the preview stops, big_bell is loaded, and the preview
  // starts again for breakBell.
  EXPECT_EQ(events, (Events{"workBell", "breakBell", std::nullopt, "breakBell"}));
}

TEST_F(AudioServiceTest, ABrokenSoundFileIsSilentAndLoadedAgainNextTime) {
  struct Case {
    std::string name;
    std::function<void()> breakIt;
  };
  // class_end is not among the constructor's sounds, so in the first case the file is already
  // absent; each case ends by writing a good copy, which the second case overwrites.
  const Case cases[] = {
      {"missing", [&] { std::filesystem::remove(assets.file(soundFile("class_end"))); }},
      {"not a sound", [&] { assets.write(soundFile("class_end"), "these bytes are no sound, whatever the name"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runUntilComplete(audio.playBell("bell"));  // so that the broken sound has to be loaded
    c.breakIt();
    log->clear();
    events.clear();
    EXPECT_NO_THROW(runUntilComplete(audio.previewBell("class_end", "breakBell")));
    EXPECT_NO_THROW(runUntilComplete(audio.playBell("class_end")));
    // Both calls attempt a load, because a failed load leaves nothing loaded to reuse.
    EXPECT_EQ(sources(), (Log{"source sounds/class_end.wav", "source sounds/class_end.wav"}));
    EXPECT_EQ(events, Events{std::nullopt});  // the ringing bell stopped; no preview started

    writeSound("class_end", 3s);
    runUntilComplete(audio.previewBell("class_end", "breakBell"));
    // The repaired file is the third load.
    EXPECT_EQ(sources().size(), 3u);
    EXPECT_EQ(events, (Events{std::nullopt, "breakBell"}));
    runUntilComplete(audio.previewBell("class_end", "breakBell"));  // pause before the next case
  }
}

// The flag lives in a shared_ptr so it stays valid after the service that started the ring is
// gone.
Task<void> noteEnd(Task<void> operation, std::shared_ptr<bool> ended) {
  co_await std::move(operation);
  *ended = true;
}

// A player whose every call answers from the main loop, as a real device's may, and logs
// the calls it got.
class MainLoopPlayer final : public AudioPlayer {
 public:
  explicit MainLoopPlayer(std::shared_ptr<Log> log) : _log(std::move(log)) {}
  Task<void> setReleaseMode(ReleaseMode) override { return answer(_log, "releaseMode"); }
  Task<void> setSourceAsset(std::string assetPath) override { return answer(_log, "source " + assetPath); }
  Task<void> setVolume(double) override { return answer(_log, "volume"); }
  Task<void> seek(Micros) override { return answer(_log, "seek"); }
  Task<void> resume() override { return answer(_log, "resume"); }
  Task<void> pause() override { return answer(_log, "pause"); }
  bool isPlaying() const override { return false; }
  EventStream<PlayerState>& stateChanges() override { return _states; }

 private:
  // Static, taking the log by value, so a suspended call's frame holds the log however long the
  // player lasts.
  static Task<void> answer(std::shared_ptr<Log> log, std::string call) {
    log->push_back(std::move(call));
    Completion<void> answered;
    answered.setValue();
    co_await answered;  // resumes from the main loop
  }
  std::shared_ptr<Log> _log;
  EventStream<PlayerState> _states;
};

TEST(AudioServiceLifetimeTest, AServiceGoneWhileARingWaitsOnItsPlayerLeavesTheRingToEnd) {
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "preview" : "bell");
    auto calls = std::make_shared<Log>();
    // Each call on this player suspends until the main loop runs, so the ring stops partway
    // through its sequence.
    auto service = std::make_unique<AudioService>([calls] { return std::make_unique<MainLoopPlayer>(calls); });
    auto ended = std::make_shared<bool>(false);
    detach(noteEnd(preview ? service->previewBell("chime", "button") : service->playBell("bell"), ended), "ring");
    service.reset();  // the ring waits on the player's first answer
    // Gives the detached ring time to finish on the main loop; a timeout means it never ended
    // after its service was destroyed.
    ASSERT_TRUE(waitFor([&] { return *ended; }));
    EXPECT_EQ(calls->back(), "volume") << "the sound was loaded; the gone service rings no more";
  }
}

TEST_F(AudioServiceTest, OnlyTheKnownBellsNameAFile) {
  for (const char* id : {"bell", "class_start", "class_end", "big_bell", "chime"})
    EXPECT_EQ(AudioService::bellAssetPath(id), "sounds/" + std::string(id) + ".wav");
  // Case, extension, path and whitespace variants of known ids, and the empty id, all name no
  // file.
  for (const char* id : {"", "Bell", "bell.wav", "../sounds/bell", "bell/../../x", "/etc/passwd", "chime "})
    EXPECT_EQ(AudioService::bellAssetPath(id), std::nullopt) << id;

  EXPECT_NO_THROW(runUntilComplete(audio.playBell("../sounds/bell")));
  EXPECT_NO_THROW(runUntilComplete(audio.previewBell("/etc/passwd", "workBell")));
  // Unknown ids never reach a player: nothing is logged and no preview event is sent.
  EXPECT_EQ(*log, Log{});
  EXPECT_EQ(events, Events{});
}

TEST_F(AudioServiceTest, WithoutAPlayerNothingHappensUntilOneCanBeMade) {
  bool canMake = false;
  int attempts = 0;
  // The factory throws until canMake is set, and the service must swallow that.
  AudioService picky([&]() -> std::unique_ptr<AudioPlayer> {
    ++attempts;
    if (!canMake) throw std::runtime_error("no audio device");
    return makePlayer();
  });
  EXPECT_NO_THROW(runUntilComplete(picky.playBell("bell")));
  EXPECT_NO_THROW(runUntilComplete(picky.previewBell("bell", "workBell")));
  EXPECT_EQ(*log, Log{});
  canMake = true;
  runUntilComplete(picky.playBell("bell"));
  // Each ring retries the factory: two failed attempts, then one that makes the player.
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(sources(), Log{"source sounds/bell.wav"});
}

TEST_F(AudioServiceTest, APreviewThatEndsReportsNoneAndPlaysAgainWithoutLoading) {
  // A 100ms sound ends on its own while the test waits, emitting nullopt.
  writeSound("class_start", 100ms);
  runUntilComplete(audio.previewBell("class_start", "workBell"));
  ASSERT_TRUE(waitFor([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (Events{"workBell", std::nullopt}));

  runUntilComplete(audio.previewBell("class_start", "workBell"));
  ASSERT_TRUE(waitFor([&] { return events.size() == 4; }));
  EXPECT_EQ(events, (Events{"workBell", std::nullopt, "workBell", std::nullopt}));
  // Playing again after the preview ended reuses the loaded sound; it was loaded only once.
  EXPECT_EQ(sources(), Log{"source sounds/class_start.wav"});
}

// What start-up wires: players come from the registry's audio plugin, and without that
// plugin the bells are silent and nothing raises.
TEST(AudioServiceOverTheRegistryTest, RingsOnlyWhileTheAudioPluginIsRegistered) {
  testing::TempDir assets;
  testing::writeToneWav(assets.prepareFile("sounds/bell.wav"), 3s);
  engine::PluginRegistry registry;
  Events events;

  // Nothing is registered yet, so this factory yields no player and every ring is silent.
  AudioService silent(pluginPlayerFactory(registry.find<engine::AudioPlayback>()));
  Subscription silentEvents = silent.previewBellPlayingStream().listen([&](const auto& o) { events.push_back(o); });
  EXPECT_NO_THROW(runUntilComplete(silent.playBell("bell")));
  EXPECT_NO_THROW(runUntilComplete(silent.previewBell("bell", "workBell")));
  EXPECT_EQ(events, Events{});

  registry.add(engine::AudioPlayback::kPluginName, std::make_shared<plugins::AudioPlayerPlugin>(assets.path(), "fakesink"));
  auto factory = pluginPlayerFactory(registry.find<engine::AudioPlayback>());
  {
    AudioService audio(factory);
    Subscription listening = audio.previewBellPlayingStream().listen([&](const auto& o) { events.push_back(o); });
    runUntilComplete(audio.previewBell("bell", "workBell"));
    EXPECT_EQ(events, Events{"workBell"});
  }
  registry.clear();
  // With the plugin removed, the factory made while it was registered now returns no player.
  EXPECT_EQ(factory(), nullptr);
}

}  // namespace
}  // namespace kelvara
