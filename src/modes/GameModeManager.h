#pragma once
// The play scene's game mode and test switches: scene data, fixed for the
// life of the scene. Readers read the fields.

#include <string_view>

#include "catalogue/Enums.h"
#include "platform/Scene.h"

namespace sotka {

// The values a scene's data sets; the manager carries them at run time.
struct GameModeData {
    bool UnlimitedMoneyCrops = false;
    bool InfiniteEnergy = false;
    bool UnlimitedSeeds = false;
    bool ShowTileType = false;
    bool DoNotSave = false;
    bool DisableStrongWind = false;
    bool IsBuildingsShopAlwaysOpen = false;
    sotka::GameMode GameMode = sotka::GameMode::FakeTime;

    static constexpr const char* kSwitchNames[] = {
        "UnlimitedMoneyCrops", "InfiniteEnergy",    "UnlimitedSeeds",           "ShowTileType",
        "DoNotSave",           "DisableStrongWind", "IsBuildingsShopAlwaysOpen"};
    // A switch by its exact name, or null.
    bool* SwitchByName(std::string_view name);
};

class GameModeManager final : public Component, public GameModeData {
public:
    static inline GameModeManager* instance = nullptr;

    void Awake() override { RegisterOrDestroy(this); }
    void OnDestroy() override { Unregister(this); }
};

}  // namespace sotka
