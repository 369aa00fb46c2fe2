#pragma once
// The base of interface components whose buttons play a sound by number.

#include "platform/Scene.h"

namespace sotka {

class SoundStarter : public Component {
public:
    // Plays the effect with that `Sounds` value through the audio manager.
    void PlaySound(int soundIndex);
};

}  // namespace sotka
