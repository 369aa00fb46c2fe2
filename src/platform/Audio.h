#pragma once
// Audio playback: a device that owns the clips and makes players ("sources"),
// each holding one clip at a time with play, is-playing and volume.
//
// Lifetimes:
// - A clip lives as long as its device; pointers to it stay valid.
// - A source must not be used after its device is gone. Destroying a source
//   stops what it plays and never touches the device, so a source may be
//   destroyed after it.
//
// The game only names clips; what a name sounds like is the device's
// business (files, or sound synthesised from the name).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sotka {

struct AudioClip {
    std::string name;
    double length = 0;  // seconds
};

// One player.
class IAudioSource {
public:
    virtual ~IAudioSource() = default;
    // Giving a source a clip (or none) stops what it plays; the new clip
    // waits for Play.
    virtual void SetClip(const AudioClip* clip) = 0;
    virtual const AudioClip* clip() const = 0;
    // Plays the clip from its start, cutting it short if it still played.
    // A source without a clip plays nothing.
    virtual void Play() = 0;
    virtual bool IsPlaying() const = 0;
    // 0 is silent, 1 full; the game keeps to [0, 1].
    virtual void SetVolume(float volume) = 0;
    virtual float volume() const = 0;
};

class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;
    // A new source: no clip, volume 1.
    virtual std::unique_ptr<IAudioSource> CreateSource() = 0;
    // Declares a clip the game will use. A device that records or
    // synthesises makes it with that length; one that plays files may take
    // the length from the file. Adding a name again answers the same clip.
    // Null when the device cannot have it.
    virtual const AudioClip* AddClip(const std::string& name, double seconds) = 0;
    // The clip of that name, or null when the device has none.
    virtual const AudioClip* Clip(const std::string& name) = 0;
};

// One Play() as the recording device saw it.
struct PlayRecord {
    int source = 0;    // the source's number, in creation order from 0
    std::string clip;  // empty when the source had no clip
    float volume = 1;
    double time = 0;  // on the device's clock
};

// The deterministic device of tests and the headless runner: it makes no
// sound and writes down every Play(). A source plays from Play() until its
// clip's length has passed on `now`, so a caller that sets `now` to the
// engine's virtual time sees songs end exactly on time.
//
// Clips exist only once added: an unknown name answers null, so a name the
// data never declared shows up in tests too.
class RecordingAudioDevice final : public IAudioDevice {
public:
    std::unique_ptr<IAudioSource> CreateSource() override;
    // Adding a name again changes the length of its one clip.
    const AudioClip* AddClip(const std::string& name, double seconds) override;
    const AudioClip* Clip(const std::string& name) override;

    // The device's clock in seconds. Until a caller sets it, time stands
    // still at 0 and a clip with a length never ends.
    std::function<double()> now = [] { return 0.0; };
    std::vector<PlayRecord> plays;

    int sourcesCreated() const { return nextSource_; }
    double Now() const { return now ? now() : 0.0; }

private:
    class Source;
    std::map<std::string, AudioClip> clips_;  // nodes never move: clip pointers stay valid
    int nextSource_ = 0;
};

}  // namespace sotka
