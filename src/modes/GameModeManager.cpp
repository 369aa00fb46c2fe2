/*
 * Finds a mode switch by name; the pointer list must keep the order of kSwitchNames, because a
 * match there picks the same index here.
 */
#include "modes/GameModeManager.h"

namespace sotka {

bool* GameModeData::SwitchByName(std::string_view name) {
    bool* fields[] = {&UnlimitedMoneyCrops, &InfiniteEnergy,    &UnlimitedSeeds,           &ShowTileType,
                      &DoNotSave,           &DisableStrongWind, &IsBuildingsShopAlwaysOpen};
    for (std::size_t i = 0; i < std::size(kSwitchNames); ++i)
        if (name == kSwitchNames[i]) return fields[i];
    return nullptr;
}

}  // namespace sotka
