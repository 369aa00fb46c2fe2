#pragma once
// Sound made in code from a clip's name, and the mixer that plays it.
//
// The game ships no audio files: every clip is synthesised from the words
// in its name ("sfx/hoed_2" is a thud, "music/..." a song) and its numbered
// variant, so the same name always sounds the same and `_1`, `_2` of one
// sound are audibly different takes.
//
// Nothing here knows a sound library; the desktop backend only pulls mixed
// frames from SynthAudioDevice in its audio callback.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Audio.h"

namespace sotka {

// What a name sounds like; chosen from the words in the name.
enum class SoundFamily {
    Tick,    // button or tile click: a short woody tick
    Thud,    // hoe: a short noisy thud in the soil
    Splash,  // water: filtered noise with a few droplets
    Pluck,   // seed: a soft plucked string
    Chime,   // collect: a bright rising two-note chime
    Buzz,    // zero energy, wrong click: a low buzz
    Swish,   // next page: a swept noise
    Music,   // "music/...": a looping pentatonic tune
};

SoundFamily FamilyOf(const std::string& name);

// The longest clip we make; longer requests answer nothing rather than
// allocating without bound.
inline constexpr double kMaxSynthSeconds = 600;

// A clip as it is kept for playing: 16-bit samples at full scale 32767,
// because floats would double the memory for nothing the ear can tell.
// An effect keeps every sample with its silent ends. A song keeps one pass
// of its loop and is repeated and faded in and out while it plays, so a
// two-minute song costs what its twenty-second loop does.
struct SynthClip {
    static constexpr float kFullScale = 32767;

    std::vector<std::int16_t> samples;
    std::size_t frames = 0;  // the clip's length in samples
    // Fades applied while playing, in samples; 0 when `samples` hold the
    // whole clip, ends included.
    std::size_t fadeIn = 0, fadeOut = 0;

    // Sample i of the clip, for i < frames, in [-1, 1].
    float At(std::size_t i) const {
        const float s = static_cast<float>(samples[fadeIn ? i % samples.size() : i]) / kFullScale;
        if (!fadeIn) return s;
        const float in = static_cast<float>(i) / static_cast<float>(fadeIn);
        const float out = static_cast<float>(frames - 1 - i) / static_cast<float>(fadeOut);
        return s * std::min({1.0f, in, out});
    }
    std::size_t Bytes() const { return samples.size() * sizeof(std::int16_t); }
};

// The clip of `seconds` at `sampleRate`: exactly round(seconds × rate)
// frames, starting and ending in silence. Empty (no frames) when `seconds`
// is not in [0, kMaxSynthSeconds], the rate is not in [8000, 192000], or
// `stop` turned true while it was being made (songs look at it every few
// milliseconds of work). Deterministic: a name gives the same samples on
// every call and every run.
SynthClip Render(const std::string& name, double seconds, int sampleRate, const std::atomic<bool>* stop = nullptr);

// Every frame of Render's clip as floats in [-1, 1]: what a player hears at
// full volume.
std::vector<float> Synthesize(const std::string& name, double seconds, int sampleRate);

// Songs take tens of milliseconds to make, effects about one; this tells
// which is which for a name and a length.
bool IsQuickToRender(const std::string& name, double seconds);

// The length of the tune a music name repeats; a song plays it over and
// over, without a seam, for as long as its clip lasts.
double MusicLoopSeconds(const std::string& name);

// An audio device whose clips are synthesised on a worker thread of its own
// and whose sources are mixed into stereo by Mix.
//
// Clips: AddClip only declares a clip and queues it; the worker makes
// effects first (about a millisecond each), then songs, so nothing of it
// holds up the game's start. A clip asked to play before it is made:
// - a short one (an effect) is made there and then by Play on the calling
//   thread: an effect answers a click and must be heard with it, and making
//   one costs about a millisecond, once per clip and run; in practice the
//   worker has made them all long before the first click;
// - a long one (a song) goes to the front of the worker's queue and its
//   player counts as playing but stays silent until the clip is made, then
//   starts from the beginning: music may start a moment late.
//
// Threads: Mix may run on the audio thread at the same time as any other
// call, which all come from one (main) thread. One mutex guards the players
// and the clip samples; Mix holds it for one buffer, the main thread and
// the worker for a few field writes or a hand-over of finished samples.
// Synthesis always happens outside it, and the worker runs at a lower
// priority than the game so that it does not steal a frame's time.
//
// Lifetimes: sources share the device's state, so a source may outlive the
// device (it must then only be destroyed). Clip pointers stay valid while
// the device lives. Destroying the device stops the worker within a few
// milliseconds, even in the middle of a song.
class SynthAudioDevice final : public IAudioDevice {
public:
    explicit SynthAudioDevice(int sampleRate);
    ~SynthAudioDevice() override;

    std::unique_ptr<IAudioSource> CreateSource() override;
    // Declares the clip and queues it for the worker. Adding a name again
    // with the same length answers the same clip; with another length it
    // makes the clip anew, and a player holding it carries on from where it
    // was once the new samples are made. Null for a length Render cannot
    // make.
    const AudioClip* AddClip(const std::string& name, double seconds) override;
    const AudioClip* Clip(const std::string& name) override;

    // Writes `frames` interleaved stereo frames (2 × frames floats) of every
    // playing source, each at its volume, and moves them on. The sum is kept
    // inside [-1, 1] by a soft limiter. Safe on any thread.
    void Mix(float* out, int frames);

    // Whether the clip's samples are made (false for a clip of another
    // device), and a wait until every clip declared so far is made: for
    // tests and tools that need the device settled.
    bool IsReady(const AudioClip* clip) const;
    void WaitUntilAllReady();
    // The memory the made samples take.
    std::size_t SampleBytes() const;

    int sampleRate() const { return sampleRate_; }

    struct State;

private:
    int sampleRate_;
    std::shared_ptr<State> state_;
};

}  // namespace sotka
