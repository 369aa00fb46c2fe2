#include "field/SmartTilemap.h"
#include "tiles/SmartTile.h"

// The type-specific work of each reaction. The tool reactions plug their
// work into the shared frame (SmartTile.cpp); the day and event reactions
// have frames of their own without mirror or sound.

namespace sotka {

Routine SmartTile::HoeWork(float) { co_return; }
Routine SmartTile::WaterWork(float) { co_return; }
Routine SmartTile::SeedWork(CropsType, float) { co_return; }
Routine SmartTile::CollectWork(bool, float) { co_return; }
SmartTile::MirrorCost SmartTile::SeedMirrorCost(CropsType) { return {}; }
void SmartTile::PlayReactionSound(TileAction) {}

Routine SmartTile::OnClicked(float) {
    BecomeInactive();
    co_await WaitSeconds{0};
    BecomeActive();
}

Routine SmartTile::OnNeyDayed(float animtime) {
    BecomeInactive();
    co_await WaitSeconds{animtime};
    BecomeActive();
}

Routine SmartTile::OnErosioned(float animtime) {
    BecomeInactive();
    co_await WaitSeconds{animtime};
    BecomeActive();
}

Routine SmartTile::OnInsected(float animtime) {
    BecomeInactive();
    co_await WaitSeconds{animtime};
    BecomeActive();
}

}  // namespace sotka
