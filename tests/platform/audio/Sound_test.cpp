/*
 * Checks the generated sound clips as plain sample data, then plays them through SDL. The clip
 * tests need no device: they look at length, loudness and the last sample. The device tests choose
 * a driver through SDL_AUDIODRIVER before building an AudioDevice, either a name that does not
 * exist or the dummy driver, and hand the device to a SoundPlayer. Playing without a device must
 * fail quietly while clip lengths stay available, because callers time their actions by them.
 */
#include "platform/audio/AudioDevice.h"
#include "platform/audio/ClipSynth.h"
#include "platform/audio/SoundPlayer.h"
#include "platform/device/Log.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace chabaka::audio {
namespace {

// The loudest sample as a distance from zero, or 0 for a clip without samples. It works in int
// because the lowest 16-bit sample, -32768, has no positive 16-bit counterpart.
int peak(const AudioClip& clip) {
    int p = 0;
    for (std::int16_t s : clip.samples)
        p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
}

TEST(ClipSynth, GameClipsHaveKnownShortLengths) {
    const GameClips clips = GameClips::make();
    // The limits are in seconds and include both ends.
    struct Case {
        const char* name;
        ClipPtr clip;
        double min, max;
    };
    // The key click stays short: a key press takes effect when it has played.
    const Case cases[] = {
        {"key click", clips.keyClick, 0.02, 0.08}, {"clue tap", clips.clueTap, 0.03, 0.2},
        {"delete", clips.deleteKey, 0.03, 0.2},    {"right", clips.right, 0.2, 0.8},
        {"wrong", clips.wrong, 0.2, 0.8},          {"star", clips.star, 0.1, 0.6},
        {"unlock", clips.unlock, 0.3, 1.0},
    };
    for (const Case& c : cases) {
        // Stops the test on a missing clip, since the checks after it dereference the pointer.
        ASSERT_TRUE(c.clip) << c.name;
        EXPECT_GE(c.clip->length(), c.min) << c.name;
        EXPECT_LE(c.clip->length(), c.max) << c.name;
        // Audible, not clipped flat, and ends at silence (no click at the end).
        EXPECT_GT(peak(*c.clip), 3000) << c.name;
        EXPECT_LT(peak(*c.clip), 32767) << c.name;
        EXPECT_LT(std::abs(c.clip->samples.back()), 200) << c.name;
    }
}

TEST(ClipSynth, LengthFollowsNotesAndRate) {
    const ClipSynth synth(8000);
    const AudioClip a = synth.render("a", {{.seconds = 0.25}, {.seconds = 0.5}});
    // The notes follow each other: 0.25 s and 0.5 s make 0.75 s, which at 8000 samples a second is
    // 6000.
    EXPECT_EQ(a.samples.size(), 6000u);
    EXPECT_DOUBLE_EQ(a.length(), 0.75);
    // A note placed at a start time overlaps instead of extending the clip.
    const AudioClip b = synth.render("b", {{.seconds = 0.5}, {.seconds = 0.25, .startAt = 0.1}});
    // The second note runs from 0.1 to 0.35 s, inside the first, so the clip still ends at 0.5 s.
    EXPECT_DOUBLE_EQ(b.length(), 0.5);
    // Same input, same samples: clips do not change between runs.
    EXPECT_EQ(synth.keyClick().samples, synth.keyClick().samples);
    // A rate of 0 must give length 0 and not a division by zero.
    const AudioClip bad{.name = "bad", .sampleRate = 0, .channels = 1, .samples = {1}};
    EXPECT_DOUBLE_EQ(bad.length(), 0.0);
    // Forty samples over two channels are 20 frames, and at 10 frames a second that is 2 s.
    EXPECT_DOUBLE_EQ((AudioClip{"st", 10, 2, std::vector<std::int16_t>(40)}.length()), 2.0);
}

// The driver is chosen through an environment variable that belongs to the whole process, so each
// test's change is undone afterwards. Captured log lines are cleared first, so the count covers
// the current test only.
class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setEcho(false);
        log::clearCaptured();
        const char* old = std::getenv("SDL_AUDIODRIVER");
        m_saved = old ? old : "";
        m_hadValue = old != nullptr;
    }
    void TearDown() override {
        if (m_hadValue)
            setenv("SDL_AUDIODRIVER", m_saved.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }
    static int soundLogLines() {
        int n = 0;
        for (const std::string& l : log::captured())
            n += l.find("Sound: no audio device") != std::string::npos;
        return n;
    }

    std::string m_saved;
    // Tells a variable that was unset from one that was set but empty, so TearDown can restore
    // either state.
    bool m_hadValue = false;
};

TEST_F(SoundDeviceTest, NoDeviceLogsOnceAndStaysSilent) {
    test::Watchdog watchdog(20);
    // Has to come before the device is built, because SDL reads the variable when it opens audio.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    AudioDevice device;
    EXPECT_FALSE(device.available());
    EXPECT_FALSE(device.failure().empty());
    const GameClips clips = GameClips::make();
    SoundPlayer player(&device, clips.keyClick);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(player.play());
    EXPECT_FALSE(player.isPlaying());
    player.stop();
    device.stopAll();
    // Five failed plays and two stops still leave one line in the log: the missing device is
    // reported once, not once per sound.
    EXPECT_EQ(soundLogLines(), 1);
    // The length is still there for the callers that wait for the clip.
    EXPECT_DOUBLE_EQ(player.length(), clips.keyClick->length());

    // A player with no device at all behaves the same way: it refuses to play but still knows its
    // clip's length.
    SoundPlayer unattached(nullptr, clips.right);
    EXPECT_FALSE(unattached.play());
    EXPECT_GT(unattached.length(), 0.0);
}

TEST_F(SoundDeviceTest, PlaysOnceToTheEndAndDisabledPlaysNothing) {
    test::Watchdog watchdog(20);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioDevice device;
    ASSERT_TRUE(device.available()) << device.failure();
    EXPECT_EQ(soundLogLines(), 0);
    const GameClips clips = GameClips::make();

    SoundPlayer player(&device, clips.clueTap);
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(player.isPlaying());
    // The dummy driver consumes audio in real time: the clip ends by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The clip lasts 0.2 s at most, so the five-second deadline is reached only if the player
    // never notices the end; the check after the loop then fails.
    while (player.isPlaying() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(player.isPlaying());

    player.setEnabled(false);
    EXPECT_FALSE(player.play());
    // Disabling covers clips passed to playOnce as well as the player's own clip.
    EXPECT_FALSE(player.playOnce(clips.star));
    EXPECT_FALSE(player.isPlaying());

    // Disabling stops a sound under way.
    player.setEnabled(true);
    ASSERT_TRUE(player.playOnce(clips.unlock));
    EXPECT_TRUE(player.isPlaying());
    player.setEnabled(false);
    EXPECT_FALSE(player.isPlaying());

    // A clip without samples starts nothing.
    SoundPlayer empty(&device, std::make_shared<const AudioClip>());
    EXPECT_FALSE(empty.play());
}

TEST_F(SoundDeviceTest, ManyClipsAndPlayersComeAndGo) {
    test::Watchdog watchdog(20);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioDevice device;
    ASSERT_TRUE(device.available()) << device.failure();
    const ClipSynth synth;
    for (int i = 0; i < 20; ++i) {
        // Clip and player are dropped at the end of each turn, while the sound has barely begun,
        // so this exercises destroying a player that is still playing.
        auto clip = std::make_shared<const AudioClip>(i % 2 ? synth.star() : synth.wrong());
        SoundPlayer player(&device, clip);
        EXPECT_TRUE(player.play());
        EXPECT_TRUE(player.isPlaying());
    }
    // More sounds at once than the first set of channels holds.
    std::vector<std::unique_ptr<SoundPlayer>> players;
    // The players share one clip and are kept alive in the vector, so the early sounds are still
    // going while later ones start. The unlock clip is used because it lasts at least 0.3 s.
    const auto clip = std::make_shared<const AudioClip>(synth.unlock());
    for (int i = 0; i < 24; ++i) {
        players.push_back(std::make_unique<SoundPlayer>(&device, clip));
        EXPECT_TRUE(players.back()->play()) << i;
    }
    // Stopping on the device must reach sounds started by players, without any of them being told
    // to stop.
    device.stopAll();
    EXPECT_FALSE(players.front()->isPlaying());
}

} // namespace
} // namespace chabaka::audio
