#include "backend/sdl/SdlAudio.h"

#include <SDL.h>
#include <string>

#include "backend/sdl/Synth.h"
#include "platform/Log.h"

namespace sotka {

namespace {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr int kBufferFrames = 512;  // about 10 ms: effects follow clicks without a felt delay

class SdlAudioDevice final : public IAudioDevice {
public:
    SdlAudioDevice(SDL_AudioDeviceID id, std::unique_ptr<SynthAudioDevice> synth) : id_(id), synth_(std::move(synth)) {}

    ~SdlAudioDevice() override {
        // Closing waits for a running callback, so the mixer is idle before
        // it goes.
        SDL_CloseAudioDevice(id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    std::unique_ptr<IAudioSource> CreateSource() override { return synth_->CreateSource(); }
    const AudioClip* AddClip(const std::string& name, double seconds) override {
        return synth_->AddClip(name, seconds);
    }
    const AudioClip* Clip(const std::string& name) override { return synth_->Clip(name); }

    // Runs on SDL's audio thread.
    static void Callback(void* userdata, Uint8* stream, int bytes) {
        static_cast<SynthAudioDevice*>(userdata)->Mix(reinterpret_cast<float*>(stream),
                                                      bytes / static_cast<int>(sizeof(float) * kChannels));
    }

private:
    SDL_AudioDeviceID id_;
    std::unique_ptr<SynthAudioDevice> synth_;
};

}  // namespace

std::unique_ptr<IAudioDevice> MakeSdlAudioDevice(ILog& log) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log.Warning(std::string("No sound: audio could not start (") + SDL_GetError() + ")");
        return nullptr;
    }
    auto synth = std::make_unique<SynthAudioDevice>(kSampleRate);
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = kBufferFrames;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = synth.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes, so the
    // mixer always gets the format it was made for.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        log.Warning(std::string("No sound: no audio device could be opened (") + SDL_GetError() + ")");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(id, 0);
    return std::make_unique<SdlAudioDevice>(id, std::move(synth));
}

}  // namespace sotka
