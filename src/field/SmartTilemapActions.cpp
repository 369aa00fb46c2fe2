/*
 * Runs the player's actions on the cell that GetPlayerTile returns. AvailabilityCheck tells
 * whether a named action is possible there; the action routines hand the work to the cell and end
 * when the cell's own routine ends. They don't ask AvailabilityCheck themselves, so that test is
 * left to the caller. When the lookup gives null, the check answers false and the routines do
 * nothing.
 */
#include "economy/InventoryManager.h"
#include "field/SmartTilemap.h"
#include "tiles/SmartTile.h"

namespace sotka {

bool SmartTilemap::AvailabilityCheck(const std::string& actionName) {
    static const std::pair<const char*, Capability> kNames[] = {
        {"building", Capability::Building}, {"click", Capability::Click}, {"hoe", Capability::Hoe},
        {"seed", Capability::Seed},         {"water", Capability::Water}, {"collect", Capability::Collect},
    };
    for (const auto& [name, capability] : kNames)
        if (actionName == name) {
            SmartTile* cell = GetPlayerTile();
            return cell && cell->Test(capability);
        }
    engine().log().Info("Error here " + actionName);
    return false;
}

Routine SmartTilemap::ClickTile() {
    if (SmartTile* cell = GetPlayerTile()) co_await cell->OnClicked(animtime);
}

Routine SmartTilemap::HoeTile() {
    if (SmartTile* cell = GetPlayerTile()) co_await cell->OnHoed(animtime);
}

Routine SmartTilemap::WaterTile() {
    if (SmartTile* cell = GetPlayerTile()) co_await cell->OnWatered(animtime);
}

Routine SmartTilemap::SeedTile(CropsType crop) {
    if (SmartTile* cell = GetPlayerTile()) co_await cell->OnSeeded(crop, animtime);
}

Routine SmartTilemap::CollectTile() {
    SmartTile* cell = GetPlayerTile();
    if (!cell) co_return;
    // Read before the wait, so the scythe's state at the start counts for the whole collection.
    // Without an inventory it counts as not working.
    const bool green = InventoryManager::instance && InventoryManager::instance->IsToolWorking(ToolType::Greenscythe);
    co_await cell->OnCollected(green, animtime / 3);
}

Routine SmartTilemap::HoeRandomNeighbor(Vector3Int center) {
    std::vector<SmartTile*> hoeable;
    for (SmartTile* n : GetHexNeighbors(center))
        if (n && n->CanBeHoed()) hoeable.push_back(n);
    // Leaving here keeps the range below from being empty. The list's size is passed as the upper
    // bound, so the index is valid only because RangeInt leaves that bound out.
    if (hoeable.empty()) co_return;
    SmartTile* chosen =
        hoeable[static_cast<std::size_t>(engine().random().RangeInt(0, static_cast<int>(hoeable.size())))];
    co_await chosen->OnHoed(animtime);
}

}  // namespace sotka
