#pragma once
// Sound made in code from a clip's name, and the mixer that plays it.
//
// The game ships no audio files: every clip is synthesised when it is
// declared, from the words in its name ("sfx/hoed_2" is a thud, "music/..."
// a song) and its numbered variant, so the same name always sounds the same
// and `_1`, `_2` of one sound are audibly different takes.
//
// Nothing here knows a sound library; the desktop backend only pulls mixed
// frames from SynthAudioDevice in its audio callback.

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

// Mono samples in [-1, 1] for `seconds` at `sampleRate`: exactly
// round(seconds × sampleRate) of them, starting and ending in silence.
// Empty when `seconds` is not in [0, kMaxSynthSeconds] or the rate is not
// in [8000, 192000]. Deterministic: a name gives the same samples on every
// call and every run.
std::vector<float> Synthesize(const std::string& name, double seconds, int sampleRate);

// The length of the tune a music name repeats; a song plays it over and
// over, without a seam, for as long as its clip lasts.
double MusicLoopSeconds(const std::string& name);

// An audio device whose clips are synthesised at AddClip and whose sources
// are mixed into stereo by Mix.
//
// Threads: Mix may run on the audio thread at the same time as any other
// call, which all come from one (main) thread. One mutex guards the players
// and the clip samples; Mix holds it for one buffer and the main thread for
// a few field writes, and synthesis happens outside it.
//
// Lifetimes: sources share the device's state, so a source may outlive the
// device (it must then only be destroyed). Clip pointers stay valid while
// the device lives.
class SynthAudioDevice final : public IAudioDevice {
public:
    explicit SynthAudioDevice(int sampleRate);
    ~SynthAudioDevice() override;

    std::unique_ptr<IAudioSource> CreateSource() override;
    // Synthesises the clip. Adding a name again with the same length answers
    // the same clip; with another length it makes the clip anew, and a
    // player holding it carries on from where it was. Null for a length
    // Synthesize cannot make.
    const AudioClip* AddClip(const std::string& name, double seconds) override;
    const AudioClip* Clip(const std::string& name) override;

    // Writes `frames` interleaved stereo frames (2 × frames floats) of every
    // playing source, each at its volume, and moves them on. The sum is kept
    // inside [-1, 1] by a soft limiter. Safe on any thread.
    void Mix(float* out, int frames);

    int sampleRate() const { return sampleRate_; }

    struct State;

private:
    int sampleRate_;
    std::shared_ptr<State> state_;
};

}  // namespace sotka
