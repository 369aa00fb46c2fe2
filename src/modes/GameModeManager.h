#pragma once
// The play scene's game mode and test switches: scene data, fixed for the
// life of the scene. Readers read the fields.

#include "catalogue/Enums.h"
#include "platform/Scene.h"

namespace sotka {

class GameModeManager final : public Component {
public:
    static inline GameModeManager* instance = nullptr;

    bool UnlimitedMoneyCrops = false;
    bool InfiniteEnergy = false;
    bool UnlimitedSeeds = false;
    bool ShowTileType = false;
    bool DoNotSave = false;
    bool DisableStrongWind = false;
    bool IsBuildingsShopAlwaysOpen = false;
    sotka::GameMode GameMode = sotka::GameMode::FakeTime;

    void Awake() override { RegisterOrDestroy(this); }
    void OnDestroy() override { Unregister(this); }

    // The switches by name, for the scene data and the scenario runner.
    bool* SwitchByName(std::string_view name);
    static constexpr const char* kSwitchNames[] = {
        "UnlimitedMoneyCrops", "InfiniteEnergy",    "UnlimitedSeeds",           "ShowTileType",
        "DoNotSave",           "DisableStrongWind", "IsBuildingsShopAlwaysOpen"};
};

}  // namespace sotka
