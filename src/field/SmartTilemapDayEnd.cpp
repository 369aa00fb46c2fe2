#include "economy/InventoryManager.h"
#include "field/SmartTilemap.h"
#include "persistence/SaveLoadManager.h"
#include "tiles/SmartTile.h"

namespace sotka {

namespace {
void SequenceStep(bool isStart) {
    if (SaveLoadManager::instance) SaveLoadManager::instance->Sequence(isStart);
}
}  // namespace

Routine SmartTilemap::EndDayEvent(HappeningType happeningType) {
    SequenceStep(true);
    switch (happeningType) {
        case HappeningType::Rain:
            co_await Rain();
            break;
        case HappeningType::Erosion:
            co_await Erosion();
            break;
        case HappeningType::Insects:
            co_await Insects();
            break;
        case HappeningType::Wind:
            if (InventoryManager::instance) co_await InventoryManager::instance->WindyDay(this);
            break;
        default:
            break;  // market, love and plain days leave the field alone
    }
    SequenceStep(false);
}

Routine SmartTilemap::NewDay() {
    SequenceStep(true);
    // Who grows today is settled before anyone grows.
    std::vector<SmartTile*> due;
    for (SmartTile* cell : GetAllTiles())
        if (cell->CanbeNewDayed()) due.push_back(cell);
    for (SmartTile* cell : due) co_await cell->OnNeyDayed(animtime / 5);
    SequenceStep(false);
}

Routine SmartTilemap::Rain() {
    // Tested as the walk reaches each cell, so earlier cells' changes count.
    for (SmartTile* cell : GetAllTiles())
        if (cell->CanBeWatered()) co_await cell->OnWatered(animtime / 5);
}

Routine SmartTilemap::Erosion() {
    std::vector<SmartTile*> eroded;
    for (SmartTile* cell : GetAllTiles()) {
        if (!cell->CanBeErosioned()) continue;
        if (cell->type == TileType::Freshener_full) {
            // A full freshener takes the whole erosion of the day.
            co_await cell->OnErosioned(animtime / 5);
            co_return;
        }
        eroded.push_back(cell);
    }
    for (SmartTile* cell : eroded) co_await cell->OnErosioned(animtime / 5);
}

Routine SmartTilemap::Insects() {
    std::vector<Vector3Int> flycatchers;
    for (const auto& e : tiles)
        if (e.tile->type == TileType::FlycatherSeed_3) flycatchers.push_back(e.coord);
    if (flycatchers.empty()) {
        for (SmartTile* cell : GetAllTiles())
            if (cell->CanBeCollected()) co_await cell->OnInsected(animtime / 5);
        co_return;
    }
    // The flycatchers catch the insects: ripe cells stay, and each brings a
    // flycatcher crop.
    for (const Vector3Int c : flycatchers)
        if (SmartTile* cell = GetTile(c)) co_await cell->OnInsected(animtime);
    std::vector<SmartTile*> ripe;
    for (SmartTile* cell : GetAllTiles())
        if (cell->CanBeCollected()) {
            cell->BecomeInactive();
            ripe.push_back(cell);
        }
    for (SmartTile* cell : ripe) {
        co_await WaitSeconds{animtime / 5};
        if (InventoryManager::instance) InventoryManager::instance->CollectCrop(CropsType::Flycatcher, 1);
        cell->BecomeActive();
    }
    for (const Vector3Int c : flycatchers)
        if (SmartTile* cell = GetTile(c)) cell->BecomeActive();
}

}  // namespace sotka
