/*
 * Simulates playback by arithmetic on the device's clock: Play notes the start time and logs a
 * record in the device, and IsPlaying compares the clock with that start plus the clip's length.
 */
#include "platform/Audio.h"

namespace sotka {

class RecordingAudioDevice::Source final : public IAudioSource {
public:
    Source(RecordingAudioDevice& device, int index) : device_(device), index_(index) {}

    void SetClip(const AudioClip* clip) override {
        clip_ = clip;
        playing_ = false;
    }
    const AudioClip* clip() const override { return clip_; }

    void Play() override {
        startedAt_ = device_.Now();
        // Name and volume are copied, so later changes leave the record as it was.
        device_.plays.push_back({index_, clip_ ? clip_->name : std::string(), volume_, startedAt_});
        playing_ = clip_ != nullptr;
    }
    // playing_ implies a clip, which guards the dereference; a 3-second clip started at 10 has
    // ended at exactly 13.
    bool IsPlaying() const override { return playing_ && device_.Now() < startedAt_ + clip_->length; }

    void SetVolume(float volume) override { volume_ = volume; }
    float volume() const override { return volume_; }

private:
    RecordingAudioDevice& device_;
    int index_;
    const AudioClip* clip_ = nullptr;
    float volume_ = 1;
    bool playing_ = false;
    double startedAt_ = 0;
};

std::unique_ptr<IAudioSource> RecordingAudioDevice::CreateSource() {
    return std::make_unique<Source>(*this, nextSource_++);
}

const AudioClip* RecordingAudioDevice::Clip(const std::string& name) {
    auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : &it->second;
}

// A repeated name rewrites the entry in place, so a source already playing it ends by the new
// length.
const AudioClip* RecordingAudioDevice::AddClip(const std::string& name, double seconds) {
    AudioClip& clip = clips_[name];
    clip.name = name;
    clip.length = seconds;
    return &clip;
}

}  // namespace sotka
