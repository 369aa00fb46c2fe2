// Sounds made from clip names, and the mixer that plays them, without any
// audio hardware.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "backend/sdl/Synth.h"
#include "platform/DataFiles.h"
#include "platform/Log.h"
#include "ui/AudioManager.h"

namespace sotka {
namespace {

// The clip names the game's data uses, one or more per family, and a name
// no family knows.
const std::vector<std::string> kNames{
    "ui/button_1",       "ui/button_2",       "sfx/click_1",       "sfx/click_3",  "sfx/hoed_1",    "sfx/hoed_2",
    "sfx/watered_1",     "sfx/watered_4",     "sfx/seeded_1",      "sfx/seeded_2", "sfx/collect_1", "sfx/collect_3",
    "sfx/zero_energy_1", "sfx/zero_energy_2", "sfx/click_wrong_1", "ui/page_1",    "ui/page_2",     "music/field_1",
    "music/field_2",     "music/field_3",     "something/else"};

// One step of the 16-bit samples the clips are kept in, and a little for
// float rounding.
constexpr double kStep = 1.0 / SynthClip::kFullScale + 1e-6;

// Energy-weighted mean frequency: how bright a sound is, in Hz.
double Brightness(const std::vector<float>& s, int rate) {
    // For a sine of frequency f, the step between samples is about 2 * pi * f / rate times the
    // sample size, in the root mean square. Dividing the two sums and solving for f gives the
    // result: a 1000 Hz sine at 48000 has a ratio of about 0.131, which turns back into about
    // 1000. Silence would divide by zero and gives 0.
    double d2 = 0, x2 = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        d2 += double(s[i] - s[i - 1]) * (s[i] - s[i - 1]);
        x2 += double(s[i]) * s[i];
    }
    return x2 > 0 ? std::sqrt(d2 / x2) * rate / (2 * 3.14159265358979) : 0;
}

// Compares the stretch both sounds have, so a difference in length alone does not count. If either
// is empty the result is 0, which reads as no difference.
double RmsDifference(const std::vector<float>& a, const std::vector<float>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += double(a[i] - b[i]) * (a[i] - b[i]);
    return n ? std::sqrt(sum / n) : 0;
}

// The sample count is the plain product, such as 0.35 * 48000 = 16800, down to a clip of a single
// sample. Lengths or rates outside the range give an empty vector instead of an exception.
TEST(SynthTest, LengthIsSecondsTimesRateAndOutOfRangeRequestsGiveNothing) {
    struct Case {
        const char* name;
        double seconds;
        int rate;
        std::size_t samples;
    };
    // Comparisons with NaN are false, so a check written as seconds <= 0 would let it pass; it
    // therefore has a case of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : std::vector<Case>{{"sfx/hoed_1", 0.35, 48000, 16800},
                                           {"ui/button_1", 0.12, 44100, 5292},
                                           {"music/field_1", 2.5, 22050, 55125},
                                           {"sfx/collect_2", 1.0 / 48000, 48000, 1},
                                           {"sfx/hoed_1", 0, 48000, 0},
                                           {"sfx/hoed_1", -1, 48000, 0},
                                           {"sfx/hoed_1", nan, 48000, 0},
                                           {"sfx/hoed_1", kMaxSynthSeconds + 1, 48000, 0},
                                           {"sfx/hoed_1", 0.3, 0, 0},
                                           {"sfx/hoed_1", 0.3, 1000000, 0}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.seconds) + " s at " + std::to_string(c.rate));
        EXPECT_EQ(Synthesize(c.name, c.seconds, c.rate).size(), c.samples);
    }
}

TEST(SynthTest, EveryFamilyIsAudibleNeverClipsAndStartsAndEndsSilent) {
    constexpr int kRate = 22050;
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        // Songs get eight seconds so that their music is well under way; 0.3 seconds is enough for
        // an effect.
        const std::vector<float> s = Synthesize(name, FamilyOf(name) == SoundFamily::Music ? 8.0 : 0.3, kRate);
        ASSERT_FALSE(s.empty());
        float peak = 0;
        for (float x : s) {
            // Checked before the peak, because std::max(peak, NaN) returns peak and would hide a
            // broken sample.
            ASSERT_TRUE(std::isfinite(x));
            peak = std::max(peak, std::abs(x));
        }
        EXPECT_LE(peak, 1.0f);
        EXPECT_GT(peak, 0.2f) << "too quiet to hear";
        EXPECT_EQ(s.front(), 0.0f);
        EXPECT_EQ(s.back(), 0.0f);
        // No click at either end: the sound rises no faster than a 1 ms ramp
        // and dies away at least as gently as a 5 ms one, give or take one
        // step of the 16-bit samples.
        const double ms = kRate / 1000.0;
        // At 22050 Hz a millisecond is 22.05 samples, so the loop looks at 111 samples from each
        // end, and the stricter limit at the start covers the first 23. Eleven samples in, the
        // start may reach about 0.5, while eleven samples from the end the limit is about 0.1.
        for (std::size_t i = 0; i < 5 * ms; ++i) {
            if (i < ms) {
                EXPECT_LE(std::abs(s[i]), i / ms + kStep) << "sample " << i;
            }
            EXPECT_LE(std::abs(s[s.size() - 1 - i]), i / (5 * ms) + kStep) << "sample " << i << " from the end";
        }
    }
}

TEST(SynthTest, TinyClipsAreSilentRatherThanBroken) {
    // These lengths are shorter than the fades: at 8000 Hz even ten samples last 1.25 ms. With one
    // sample the first and the last are the same, and it must be zero.
    for (int n : {1, 2, 3, 10})
        for (const std::string& name : {std::string("sfx/hoed_1"), std::string("music/field_2")}) {
            const std::vector<float> s = Synthesize(name, n / 8000.0, 8000);
            ASSERT_EQ(s.size(), std::size_t(n));
            EXPECT_EQ(s.front(), 0.0f);
            EXPECT_EQ(s.back(), 0.0f);
            for (float x : s) EXPECT_LE(std::abs(x), 1.0f);
        }
}

// Other tests rely on this: they render a clip a second time and compare it with what the device
// plays.
TEST(SynthTest, SameNameGivesTheSameSamples) {
    for (const std::string& name : {std::string("sfx/watered_2"), std::string("music/field_3")})
        EXPECT_EQ(Synthesize(name, 1.5, 44100), Synthesize(name, 1.5, 44100)) << name;
}

// Compares each pair once, 210 in all for the 21 names, so variants of one family such as hoed_1
// and hoed_2 must be told apart as well. Songs are cut to the same 0.3 seconds here.
TEST(SynthTest, EveryNameSoundsDifferent) {
    std::vector<std::vector<float>> sounds;
    for (const std::string& name : kNames) sounds.push_back(Synthesize(name, 0.3, 22050));
    for (std::size_t a = 0; a < kNames.size(); ++a)
        for (std::size_t b = a + 1; b < kNames.size(); ++b)
            EXPECT_GT(RmsDifference(sounds[a], sounds[b]), 0.01) << kNames[a] << " vs " << kNames[b];
}

TEST(SynthTest, NamesPickTheirFamily) {
    struct Case {
        const char* name;
        SoundFamily family;
    };
    // "sfx/click_wrong_1" also contains "click", so the longer match has to win for it to be a
    // Buzz. Capitals make no difference, and a name that fits no family becomes a Tick.
    for (const Case& c : std::vector<Case>{{"ui/button_1", SoundFamily::Tick},
                                           {"sfx/click_2", SoundFamily::Tick},
                                           {"sfx/click_wrong_1", SoundFamily::Buzz},
                                           {"sfx/zero_energy_2", SoundFamily::Buzz},
                                           {"sfx/hoed_3", SoundFamily::Thud},
                                           {"sfx/watered_4", SoundFamily::Splash},
                                           {"sfx/seeded_1", SoundFamily::Pluck},
                                           {"sfx/collect_1", SoundFamily::Chime},
                                           {"ui/page_2", SoundFamily::Swish},
                                           {"music/field_1", SoundFamily::Music},
                                           {"Music/Field_1", SoundFamily::Music},
                                           {"", SoundFamily::Tick},
                                           {"whatever", SoundFamily::Tick}})
        EXPECT_EQ(FamilyOf(c.name), c.family) << c.name;
}

// A thud or a buzz must not come out as a hiss, nor a tick as a rumble.
TEST(SynthTest, LowFamiliesSoundLowAndBrightOnesBright) {
    constexpr int kRate = 48000;
    // The limits leave a wide gap, below 700 Hz for the low sounds and above 1500 Hz for the
    // bright ones, so small changes to a sound do not trip the test.
    for (const char* low : {"sfx/hoed_1", "sfx/hoed_2", "sfx/zero_energy_1", "sfx/click_wrong_2"})
        EXPECT_LT(Brightness(Synthesize(low, 0.35, kRate), kRate), 700) << low;
    for (const char* bright : {"ui/button_1", "sfx/click_3", "sfx/watered_1", "ui/page_1"})
        EXPECT_GT(Brightness(Synthesize(bright, 0.3, kRate), kRate), 1500) << bright;
}

TEST(SynthTest, SongsRepeatTheirLoopSampleForSample) {
    constexpr int kRate = 22050;
    for (const std::string& name : {std::string("music/field_1"), std::string("music/field_2")}) {
        SCOPED_TRACE(name);
        const double loopSeconds = MusicLoopSeconds(name);
        EXPECT_GE(loopSeconds, 3.0);
        EXPECT_LE(loopSeconds, 21.0);
        // Two and a half passes leave room to compare the first with the second and still keep the
        // fade at the end half a loop away.
        const std::vector<float> s = Synthesize(name, 2.5 * loopSeconds, kRate);
        // The loop is a whole number of samples, rounded the same way as when its stored size is
        // checked further down; otherwise the second pass would drift against the first.
        const auto loop = static_cast<std::size_t>(std::lround(loopSeconds * kRate));
        // Away from the song's own fades every pass is the first again.
        for (std::size_t i = kRate; i < loop; ++i) {
            // Starting one second in skips the opening fade. The highest index read is 2 * loop -
            // 1, inside the 2.5 loops rendered. Equality is exact because a pass is a repeat and
            // not a new calculation.
            ASSERT_EQ(s[i], s[i + loop]) << "sample " << i;
        }
    }
}

// Clips are kept as 16-bit samples, and a song only as one pass of its loop:
// its full length would cost tens of megabytes for the same sound.
TEST(SynthTest, ClipsKeepSixteenBitSamplesAndSongsOnlyTheirLoop) {
    constexpr int kRate = 48000;
    const SynthClip effect = Render("sfx/watered_1", 0.5, kRate);
    EXPECT_EQ(effect.frames, 24000u);
    EXPECT_EQ(effect.Bytes(), 24000 * sizeof(std::int16_t));
    // frames is the length a listener hears, 112 * 48000 = 5376000, while the stored samples cover
    // one loop. Code that reads a song must therefore go through At and not index samples by
    // frame.
    const SynthClip song = Render("music/field_2", 112, kRate);
    EXPECT_EQ(song.frames, 112u * kRate);
    EXPECT_EQ(song.Bytes(), std::lround(MusicLoopSeconds("music/field_2") * kRate) * sizeof(std::int16_t));
    // What a player reads is what Synthesize answers, to the sample.
    for (const SynthClip* c : {&effect, &song}) {
        const std::vector<float> s =
            Synthesize(c == &effect ? "sfx/watered_1" : "music/field_2", static_cast<double>(c->frames) / kRate, kRate);
        ASSERT_EQ(s.size(), c->frames);
        // The step of 997 keeps the song to about 5400 checks. Being prime, it does not keep
        // landing on the same place in a regular pattern.
        for (std::size_t i = 0; i < s.size(); i += 997) ASSERT_EQ(s[i], c->At(i)) << "sample " << i;
    }
}

// The flag is already set when Render is called, so a song gives a clip with no frames, while an
// effect ignores it and is finished: 0.3 * 48000 = 14400.
TEST(SynthTest, ASongStopsBeingMadeWhenAskedTo) {
    std::atomic<bool> stop{true};
    EXPECT_EQ(Render("music/field_1", 96, 48000, &stop).frames, 0u);
    EXPECT_EQ(Render("sfx/hoed_1", 0.3, 48000, &stop).frames, 14400u) << "effects are too short to stop";
    stop = false;
    // A flag that is passed but not set changes nothing: 2 * 8000 = 16000 frames.
    EXPECT_EQ(Render("music/field_1", 2, 8000, &stop).frames, 16000u);
}

TEST(SynthTest, TheTwoSongsDiffer) {
    EXPECT_NE(MusicLoopSeconds("music/field_1"), MusicLoopSeconds("music/field_2"));
    EXPECT_GT(RmsDifference(Synthesize("music/field_1", 5, 22050), Synthesize("music/field_3", 5, 22050)), 0.02);
}

// --- The mixer --------------------------------------------------------------

constexpr int kMixRate = 8000;  // small buffers keep the arithmetic readable

// Takes the place of the audio hardware: time moves on for the device only as a test pulls frames,
// so a test decides exactly how far each source has played.
struct Mixer {
    SynthAudioDevice device{kMixRate};
    std::vector<float> Pull(int frames) {
        // Two floats per frame, left and right in turn, so frame f is at 2 * f and 2 * f + 1.
        std::vector<float> out(2 * frames);
        device.Mix(out.data(), frames);
        return out;
    }
};

TEST(SynthDeviceTest, ClipsAreMadeOnceAndFoundByName) {
    Mixer m;
    const AudioClip* hoe = m.device.AddClip("sfx/hoed_1", 0.35);
    ASSERT_NE(hoe, nullptr);
    EXPECT_EQ(hoe->name, "sfx/hoed_1");
    EXPECT_EQ(hoe->length, 0.35);
    // Asking again with the same length returns the same pointer, so callers can keep it and
    // compare clips by address.
    EXPECT_EQ(m.device.AddClip("sfx/hoed_1", 0.35), hoe);
    EXPECT_EQ(m.device.Clip("sfx/hoed_1"), hoe);
    EXPECT_EQ(m.device.Clip("sfx/hoed_2"), nullptr);
    EXPECT_EQ(m.device.AddClip("sfx/hoed_2", -1), nullptr);
    EXPECT_EQ(m.device.AddClip("sfx/hoed_2", kMaxSynthSeconds * 2), nullptr);
    // A refused length leaves no half-made entry behind under that name.
    EXPECT_EQ(m.device.Clip("sfx/hoed_2"), nullptr);
}

TEST(SynthDeviceTest, ANewSourceHasNoClipFullVolumeAndPlaysNothing) {
    Mixer m;
    auto source = m.device.CreateSource();
    EXPECT_EQ(source->clip(), nullptr);
    EXPECT_EQ(source->volume(), 1.0f);
    // Play with no clip set is allowed and does nothing, so callers need not check first.
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    for (float x : m.Pull(64)) EXPECT_EQ(x, 0.0f);
}

TEST(SynthDeviceTest, PlaysTheClipAtItsVolumeOnBothChannels) {
    Mixer m;
    const AudioClip* clip = m.device.AddClip("sfx/collect_1", 0.1);
    const SynthClip samples = Render("sfx/collect_1", 0.1, kMixRate);
    auto source = m.device.CreateSource();
    // At half volume the mix stays under the limiter's knee, so the output can be compared with
    // the samples directly.
    source->SetVolume(0.5f);
    source->SetClip(clip);
    EXPECT_EQ(source->clip(), clip);
    source->Play();
    const std::vector<float> out = m.Pull(static_cast<int>(samples.frames));
    for (std::size_t f = 0; f < samples.frames; ++f) {
        // The stored samples are 16-bit integers, hence the division by kFullScale. Indexing
        // samples by frame works because an effect is stored in full. kStep allows for rounding.
        ASSERT_NEAR(out[2 * f], 0.5 * samples.samples[f] / SynthClip::kFullScale, kStep) << "frame " << f;
        ASSERT_EQ(out[2 * f + 1], out[2 * f]) << "frame " << f;
    }
}

// The worker may not have come to a clip when the game first plays it.
TEST(SynthDeviceTest, AClipAskedForBeforeItIsMade) {
    struct Case {
        const char* name;
        double seconds;
    };
    for (const Case& c : std::vector<Case>{{"sfx/hoed_2", 0.3}, {"music/field_3", 3.0}}) {
        SCOPED_TRACE(c.name);
        Mixer m;
        // Many songs ahead of it keep the worker busy.
        for (int i = 1; i <= 6; ++i) m.device.AddClip("music/queue_" + std::to_string(i), 60);
        const AudioClip* clip = m.device.AddClip(c.name, c.seconds);
        // Made here at the mixer's rate and independently of the device, as the reference for what
        // must be heard.
        const SynthClip expected = Render(c.name, c.seconds, kMixRate);
        auto source = m.device.CreateSource();
        source->SetVolume(0.5f);  // below the limiter's knee, so what is heard is the clip itself
        source->SetClip(clip);
        source->Play();
        EXPECT_TRUE(source->IsPlaying());
        // An effect is made there and then: it answers a click.
        if (IsQuickToRender(c.name, c.seconds)) {
            EXPECT_TRUE(m.device.IsReady(clip));
        }
        // A song waits, silent, and starts from its beginning once made; the
        // samples arrive between two buffers, so the first one that is not
        // silent is the song's first.
        constexpr int kBuffer = 64;
        bool audible = false;
        for (int f = 0; f < kBuffer; ++f) audible = audible || expected.At(f) != 0;
        ASSERT_TRUE(audible) << "a silent start would hide where the clip begins";
        std::vector<float> out;
        for (;;) {
            // This has to be read before Pull. Read afterwards, the worker could finish in
            // between, and a buffer that was rightly silent would look like a fault.
            const bool readyBefore = m.device.IsReady(clip);
            out = m.Pull(kBuffer);
            if (std::any_of(out.begin(), out.end(), [](float x) { return x != 0; })) break;
            ASSERT_FALSE(readyBefore) << "made, and still silent";
            EXPECT_TRUE(source->IsPlaying());
            // Gives the worker a chance to run, since this loop would otherwise spin until the
            // song is made.
            std::this_thread::yield();
        }
        // The first buffer was already pulled by the loop above, so new ones are pulled from the
        // second on. The clip need not end on a buffer's edge: 0.3 s is 2400 frames, or 37 and a
        // half buffers of 64, so the inner loop stops at the last frame.
        for (std::size_t f = 0; f < expected.frames; f += kBuffer) {
            if (f > 0) out = m.Pull(kBuffer);
            for (std::size_t k = 0; k < kBuffer && f + k < expected.frames; ++k)
                ASSERT_NEAR(out[2 * k], 0.5 * expected.At(f + k), kStep) << "frame " << f + k;
        }
        EXPECT_FALSE(source->IsPlaying());
    }
}

TEST(SynthDeviceTest, TheWorkerMakesEveryClipOnce) {
    Mixer m;
    // Nothing is rendered before the first AddClip.
    EXPECT_EQ(m.device.SampleBytes(), 0u);
    const AudioClip* song = m.device.AddClip("music/field_1", 30);
    const AudioClip* effect = m.device.AddClip("sfx/seeded_1", 0.25);
    // Remade before or while the worker makes it: the last length counts.
    m.device.AddClip("sfx/seeded_1", 0.5);
    m.device.WaitUntilAllReady();
    EXPECT_TRUE(m.device.IsReady(song));
    EXPECT_TRUE(m.device.IsReady(effect));
    RecordingAudioDevice other;
    // The other device's clip has the same name and length but is a different object, so readiness
    // goes by identity and not by name.
    EXPECT_FALSE(m.device.IsReady(other.AddClip("sfx/seeded_1", 0.5)));
    // The effect counts with its last length, 0.5 * 8000 = 4000 samples, and the song with its one
    // loop. Samples left over from the earlier length of 0.25 would make the sum too large.
    EXPECT_EQ(m.device.SampleBytes(),
              (Render("music/field_1", 30, kMixRate).samples.size() + 4000) * sizeof(std::int16_t));
}

// A device that goes away while it still has songs to make must not wait
// for them; the sanitizer builds catch a worker left touching freed state.
TEST(SynthDeviceTest, ADeviceMayGoWhileItsWorkerIsBusy) {
    for (int round = 0; round < 3; ++round) {
        // source is declared after m and so is destroyed first, with the worker possibly still
        // rendering; then the device itself goes.
        Mixer m;
        for (int i = 1; i <= 4; ++i) m.device.AddClip("music/field_" + std::to_string(i), 200);
        auto source = m.device.CreateSource();
        source->SetClip(m.device.Clip("music/field_2"));
        source->Play();
        m.Pull(64);
    }
}

TEST(SynthDeviceTest, IsPlayingFromPlayUntilTheClipHasPlayedOut) {
    Mixer m;
    auto source = m.device.CreateSource();
    source->SetClip(m.device.AddClip("sfx/hoed_1", 0.1));  // 800 frames
    source->Play();
    EXPECT_TRUE(source->IsPlaying()) << "before the audio thread has pulled anything";
    // 0.1 s at 8000 is 800 frames. Stopping one short and then pulling the last shows that the end
    // is exact to the frame.
    m.Pull(799);
    EXPECT_TRUE(source->IsPlaying());
    m.Pull(1);
    EXPECT_FALSE(source->IsPlaying());
    for (float x : m.Pull(64)) EXPECT_EQ(x, 0.0f);
}

TEST(SynthDeviceTest, PlayRestartsFromTheStart) {
    Mixer m;
    auto source = m.device.CreateSource();
    source->SetClip(m.device.AddClip("sfx/hoed_1", 0.1));
    source->Play();
    m.Pull(600);
    source->Play();
    // 600 + 600 is past the clip's 800 frames, so the source can still be playing only if the
    // second Play went back to frame 0. That leaves 200 frames, which the last pull uses up.
    m.Pull(600);
    EXPECT_TRUE(source->IsPlaying()) << "the second play has 800 frames of its own";
    m.Pull(200);
    EXPECT_FALSE(source->IsPlaying());
}

TEST(SynthDeviceTest, SettingAClipStopsAndTheCutFadesInsteadOfClicking) {
    Mixer m;
    auto source = m.device.CreateSource();
    source->SetClip(m.device.AddClip("sfx/zero_energy_1", 0.6));
    source->Play();
    // 800 frames are 0.1 s of a clip of 0.6 s, so the change of clip below falls in the middle of
    // the sound and not on its own fade.
    m.Pull(800);  // into the buzz, where it is loud
    source->SetClip(m.device.AddClip("sfx/seeded_1", 0.25));
    // IsPlaying turns false at once, although the old sound is still fading out in the mix: it
    // tells of the source's clip and not of what can be heard.
    EXPECT_FALSE(source->IsPlaying());
    const std::vector<float> out = m.Pull(400);
    // The old sound does not stop dead but dies away over 5 ms (40 frames).
    EXPECT_NE(out[0], 0.0f);
    constexpr float kBuzzPeak = 0.45f;
    // The limit falls in a straight line: 0.45 at frame 0, 0.225 at frame 20 and about 0.011 at
    // frame 39.
    for (int f = 0; f < 40; ++f) EXPECT_LE(std::abs(out[2 * f]), kBuzzPeak * (40 - f) / 40 + 1e-6f) << "frame " << f;
    // The new clip was set but not played, so silence follows the fade.
    for (int f = 40; f < 400; ++f) EXPECT_EQ(out[2 * f], 0.0f) << "frame " << f;
    source->SetClip(nullptr);
    EXPECT_EQ(source->clip(), nullptr);
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
}

// Five sounds at full volume can add up to more than 1, so the mixer has to hold the sum back.
// 2400 frames are 0.3 s, the whole of each clip.
TEST(SynthDeviceTest, ManyLoudSourcesStayInsideFullScale) {
    Mixer m;
    std::vector<std::unique_ptr<IAudioSource>> sources;
    for (const char* name : {"sfx/hoed_1", "sfx/hoed_2", "sfx/hoed_3", "sfx/zero_energy_1", "sfx/collect_1"}) {
        sources.push_back(m.device.CreateSource());
        sources.back()->SetClip(m.device.AddClip(name, 0.3));
        sources.back()->Play();
    }
    for (float x : m.Pull(2400)) EXPECT_LE(std::abs(x), 1.0f);
}

TEST(SynthDeviceTest, OddVolumesAreHeardAsSilenceOrFull) {
    Mixer m;
    auto source = m.device.CreateSource();
    source->SetClip(m.device.AddClip("sfx/hoed_1", 0.1));
    // Zero, a negative volume and NaN must all be silent. A NaN let into the sum would spoil the
    // whole buffer and not just this source.
    for (float volume : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        source->SetVolume(volume);
        // Each round pulls the clip's full 800 frames, so it has to be started again for the next
        // volume.
        source->Play();
        for (float x : m.Pull(800)) ASSERT_EQ(x, 0.0f) << "volume " << volume;
    }
    source->SetVolume(7);
    source->Play();
    // A volume of 7 counts as full, so the peak stays within 0.85 instead of growing sevenfold.
    for (float x : m.Pull(800)) ASSERT_LE(std::abs(x), 0.85f);
}

TEST(SynthDeviceTest, AClipOfAnotherDevicePlaysNothing) {
    Mixer m;
    RecordingAudioDevice other;
    auto source = m.device.CreateSource();
    // This device has a clip of the same name and length, so a lookup by name would wrongly find
    // something to play.
    m.device.AddClip("sfx/hoed_1", 0.1);
    source->SetClip(other.AddClip("sfx/hoed_1", 0.1));
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    for (float x : m.Pull(100)) EXPECT_EQ(x, 0.0f);
}

TEST(SynthDeviceTest, ReAddingAClipWithAnotherLengthRemakesItUnderAPlayer) {
    Mixer m;
    const AudioClip* clip = m.device.AddClip("sfx/watered_1", 0.5);
    auto source = m.device.CreateSource();
    source->SetClip(clip);
    source->Play();
    // 1000 frames are beyond the new length of 0.1 * 8000 = 800, so the source's position lies
    // past the end once the clip is remade.
    m.Pull(1000);
    EXPECT_EQ(m.device.AddClip("sfx/watered_1", 0.1), clip) << "the same clip, shorter";
    // The clip is changed in place: pointers held by sources and callers stay good and see the new
    // length.
    EXPECT_EQ(clip->length, 0.1);
    EXPECT_FALSE(source->IsPlaying()) << "already past the new end";
    source->Play();
    // A fresh Play runs the remade clip to its new end, again exact to the frame.
    m.Pull(799);
    EXPECT_TRUE(source->IsPlaying());
    m.Pull(1);
    EXPECT_FALSE(source->IsPlaying());
}

// A clip renamed in the data must not quietly turn into a tick.
TEST(SynthDeviceTest, EveryClipOfTheGameIsMadeAndSoundsLikeItsUse) {
    CapturingLog log;
    const auto data = LoadAudioData(GameDataRoot() / "audio.json", log);
    ASSERT_TRUE(data);
    SynthAudioDevice device(kMixRate);
    // AddClip answers null for a length out of range, so this also checks the lengths in the data
    // file.
    for (const AudioClip& c : data->library) EXPECT_NE(device.AddClip(c.name, c.length), nullptr) << c.name;
    device.WaitUntilAllReady();
    for (const AudioClip& c : data->library) EXPECT_TRUE(device.IsReady(device.Clip(c.name))) << c.name;
    // The use each sound has in the game and the family it should come from. A sound in the data
    // without a row here makes families.at throw below, which fails the test, so a new sound needs
    // its row.
    const std::map<Sounds, SoundFamily> families{
        {Sounds::Button, SoundFamily::Tick},      {Sounds::NextPage, SoundFamily::Swish},
        {Sounds::ClickOnTile, SoundFamily::Tick}, {Sounds::Collect, SoundFamily::Chime},
        {Sounds::ZeroEnergy, SoundFamily::Buzz},  {Sounds::Hoed, SoundFamily::Thud},
        {Sounds::Watered, SoundFamily::Splash},   {Sounds::Seeded, SoundFamily::Pluck}};
    for (const auto& [sound, names] : data->clips)
        for (const std::string& name : names) EXPECT_EQ(FamilyOf(name), families.at(sound)) << name;
    // Without this check an empty song list would pass the loop below unnoticed.
    ASSERT_FALSE(data->songs.empty());
    for (const std::string& song : data->songs) EXPECT_EQ(FamilyOf(song), SoundFamily::Music) << song;
}

TEST(SynthDeviceTest, ASourceMayBeDestroyedAfterItsDevice) {
    // Declared outside the block so that it outlives the Mixer; the device goes at the closing
    // brace while the source is still playing.
    std::unique_ptr<IAudioSource> source;
    {
        Mixer m;
        source = m.device.CreateSource();
        source->SetClip(m.device.AddClip("sfx/hoed_1", 0.1));
        source->Play();
        m.Pull(10);
    }
    // Destroying the source must not reach into the device, which no longer exists at this point.
    source.reset();
}

// The audio thread mixes while the game plays, swaps clips and makes and
// drops players; the sanitizer builds catch a race or a dangling voice.
TEST(SynthDeviceTest, MixingOnAnotherThreadWhileTheGamePlays) {
    Mixer m;
    const AudioClip* a = m.device.AddClip("sfx/hoed_1", 0.05);
    const AudioClip* b = m.device.AddClip("sfx/click_1", 0.02);
    const AudioClip* c = m.device.AddClip("sfx/seeded_1", 0.04);
    const AudioClip* song = m.device.AddClip("music/field_1", 4);
    // A song stays attached to one source for the whole run, so the remakes below happen under a
    // player that may be waiting for it or playing it.
    auto music = m.device.CreateSource();
    music->SetClip(song);
    music->Play();
    // Atomic because one thread writes it while the other reads it in its loop.
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> out(2 * 64);
        while (!done) {
            m.device.Mix(out.data(), 64);
            // The limit on the sum has to hold in each buffer, also while sources come, go and
            // change clip between two calls of Mix.
            for (float x : out) ASSERT_LE(std::abs(x), 1.0f);
        }
    });
    // Each pass makes a source and drops it at the closing brace, often before its clip has played
    // out, so the mixer keeps losing voices it may be using.
    for (int i = 0; i < 2000; ++i) {
        auto source = m.device.CreateSource();
        // Multiples of three take c, other odd numbers a and the remaining even ones b: 3 gives c,
        // 4 gives b and 5 gives a. So c, the clip remade below, is the one just handed to the
        // source.
        source->SetClip(i % 3 == 0 ? c : i % 2 ? a : b);
        source->SetVolume(static_cast<float>(i % 10) / 10);
        source->Play();
        (void)source->IsPlaying();
        // Remade while a player may hold it.
        if (i % 3 == 0) m.device.AddClip("sfx/seeded_1", 0.01 + (i % 4) * 0.01);
        // And a song remade while the worker may be making it.
        if (i % 500 == 0) m.device.AddClip("music/field_1", 4 + i / 500);
    }
    // The flag has to be set before the join, or the audio loop would not end. m is still alive
    // here, so the thread is gone before the device is.
    done = true;
    audio.join();
}

}  // namespace
}  // namespace sotka
