#pragma once
// The play scene's start-up and the bracket around every action sequence.
// Saving the game record lives here too.

#include "platform/Scene.h"

namespace sotka {

class SaveLoadManager final : public Component {
public:
    static inline SaveLoadManager* instance = nullptr;

    void Awake() override { RegisterOrDestroy(this); }
    void OnDestroy() override { Unregister(this); }
    // The scene's start-up: wiring, the catalogue, then the game.
    void Start() override;

    // true: interaction stops. false: interaction returns and the game is
    // saved to the mode's file.
    void Sequence(bool isStart);
    void SaveGame();

    // How often the game has been saved in this scene.
    int saveCount = 0;
};

}  // namespace sotka
