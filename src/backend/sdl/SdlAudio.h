#pragma once
// The desktop's sound: an SDL2 audio device playing clips synthesised from
// their names (see Synth.h). The clips are made on a worker thread of the
// device, so opening it and declaring the game's clips cost the start of
// the game next to nothing; songs may begin a moment after the first frame.
//
// Lifetimes: the device owns SDL's audio subsystem while it lives and
// closes it when destroyed; sources made on it may be destroyed afterwards.

#include <memory>

#include "platform/Audio.h"

namespace sotka {

class ILog;

// Opens the system's default audio output (48 kHz float stereo, about 10 ms
// per buffer). When there is no usable audio (no driver, no device) it logs
// one warning and answers null, and the caller keeps a silent device: the
// game runs the same without sound.
std::unique_ptr<IAudioDevice> MakeSdlAudioDevice(ILog& log);

}  // namespace sotka
