#pragma once
// Music and sound effects, for the whole run. The first AudioManager created
// becomes `instance` and is kept across scene loads; one in a later scene
// removes itself.
//
// Music: once `isInitialized` is set (the settings have been applied), a
// random song plays whenever the music player is silent, so songs follow one
// another for ever, the same one possibly twice.
//
// Effects rotate over a fixed set of players rather than creating one per
// effect: at most that many overlap, and a new effect cuts the oldest short.
//
// The players are made by Configure on an audio device and owned here; the
// device must stay usable while this component lives.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/Enums.h"
#include "platform/Audio.h"
#include "platform/Log.h"
#include "platform/Scene.h"

namespace sotka {

// The audio scene data (data/audio.json): clip names per use.
struct AudioData {
    // Every clip named below, once, with its length; Configure declares
    // them to the device.
    std::vector<AudioClip> library;
    std::vector<std::string> songs;
    std::map<Sounds, std::vector<std::string>> clips;
    std::vector<std::string> clickWrong;  // kept with the others, never played
    int effectPlayers = 4;
};

// Reads an audio file. Each bad entry is a warning naming the file and key
// and is left out; a file that cannot be read at all answers nothing.
std::optional<AudioData> LoadAudioData(const std::filesystem::path& file, ILog& log);

class AudioManager final : public Component {
public:
    using ClipList = std::vector<const AudioClip*>;

    static inline AudioManager* instance = nullptr;

    ClipList songs;
    // One list of alternative clips per sound; see ClipsFor.
    ClipList click, clickWrong, clickButton, nextPage, zeroEnergy, collect, hoed, watered, seeded;

    // Owned by this component; null or empty until Configure.
    IAudioSource* musicSource = nullptr;
    std::vector<IAudioSource*> effectsSource;
    // The effect player used last.
    int curSource = 0;
    bool isInitialized = false;

    void Awake() override;
    void Update(float deltaTime) override;
    void OnDestroy() override;

    // Declares the data's clips to `device`, creates the music player and
    // then the effect players (at least one) on it, in that order, and fills
    // the clip lists. A name the device has no clip for is logged and left
    // out. The last volumes asked for apply to the new players. Does nothing
    // on a duplicate that is removing itself, so every scene may configure
    // the manager it adds without disturbing the one that lives on.
    void Configure(IAudioDevice& device, const AudioData& data);

    // Plays one effect on the next player in turn, with a random clip of the
    // sound's list. A value outside the enumeration or an empty list picks no
    // clip, and the player replays the clip it holds.
    void PlaySound(Sounds sound);
    // Volumes in [0, 1]: music plays at master × music, effects at
    // master × effects.
    void ChangeVolume(float master, float music, float effects);
    void Initialize() { isInitialized = true; }

    // The list a sound picks from, or null for a value outside the enumeration.
    ClipList* ClipsFor(Sounds sound);
    const ClipList* ClipsFor(Sounds sound) const { return const_cast<AudioManager*>(this)->ClipsFor(sound); }
    // The sound whose list holds a clip of that name, for those who only hear
    // clips (the scenario runner, tests); the first in enumeration order.
    std::optional<Sounds> SoundOfClip(const std::string& clipName) const;

private:
    std::unique_ptr<IAudioSource> music_;
    std::vector<std::unique_ptr<IAudioSource>> effects_;
    float musicVolume_ = 1;
    float effectsVolume_ = 1;
};

}  // namespace sotka
