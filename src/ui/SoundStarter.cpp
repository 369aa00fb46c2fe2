#include "ui/SoundStarter.h"

#include "catalogue/Enums.h"
#include "ui/AudioManager.h"

namespace sotka {

void SoundStarter::PlaySound(int soundIndex) {
    // Buttons are bound with a bare number, so any number can arrive; the
    // manager knows what a number outside the enumeration does.
    if (AudioManager::instance) AudioManager::instance->PlaySound(static_cast<Sounds>(soundIndex));
}

}  // namespace sotka
