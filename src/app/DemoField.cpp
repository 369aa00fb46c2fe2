#include "app/DemoField.h"

#include <vector>

#include "field/HexGrid.h"
#include "field/SmartTilemap.h"
#include "tiles/SmartTile.h"

namespace sotka {

namespace {

void Set(SmartTilemap& field, Vector3Int c, TileType type) {
    if (SmartTile* t = field.GetTile(c)) t->SwitchType(type);
}

// A four-cell building: the centre and its neighbours 5, 0 and 1.
void Building(SmartTilemap& field, Vector3Int c, TileType centre, TileType t1, TileType t2, TileType t3) {
    Set(field, c, centre);
    Set(field, GetHexNeighbor(c, 5), t1);
    Set(field, GetHexNeighbor(c, 0), t2);
    Set(field, GetHexNeighbor(c, 1), t3);
}

}  // namespace

void FillDemoField(SmartTilemap& field) {
    using T = TileType;
    // Each crop's life in a row: seed, watered seed, sprout, bush, ripe (or
    // dead), so that the stages can be compared side by side.
    const std::vector<std::vector<T>> crops = {
        {T::TomatoSeed, T::WateredTomatoSeed, T::Tomato_1, T::Tomato_2, T::Tomato_3},
        {T::EggplantSeed, T::WateredEggplantSeed, T::Eggplant_1, T::Eggplant_2, T::Eggplant_3},
        {T::CornSeed, T::WateredCornSeed, T::Corn_1, T::StrawberrySeed, T::Strawberry_1},
        {T::FernSeed, T::WateredFernSeed, T::Fern_1, T::WateredFern_1, T::FernDead},
        {T::Beautyflowerseed_1, T::WateredBeautyflowerseed_3, T::Beautyflower_1, T::BeautyflowerSibling,
         T::BeautyflowerDead},
        {T::DandellionSeed, T::WateredDandelliomSeed, T::Dandellion_1, T::CactusSeed, T::Cactus_1},
        {T::OnionSeed, T::OnionWatered, T::Onion_1, T::FlycatherSeed_1, T::Flycather_1},
        {T::Pumpkinseed_1, T::WateredPumpkinseed_1, T::GrownPumpkinseed_1, T::Pumpkin_1, T::Pumpkin_3},
        {T::RadishSeed, T::WateredRadishSeed, T::Radish_1, T::PeanutSeed, T::Peanut_1},
        {T::WateredPeanutSeed, T::PeanutDead, T::Weed, T::Soil, T::WateredSoil},
    };
    // Crops on the left of the sand disc, one row each.
    int y = 5;
    for (const auto& line : crops) {
        int x = -6;
        for (T stage : line) Set(field, {x++, y, 0}, stage);
        --y;
    }
    // Ground on the right: hoed, watered, weeds.
    for (int gy = -6; gy <= 6; ++gy)
        for (int gx = 3; gx <= 7; ++gx) {
            const int k = ((gx + gy) % 3 + 3) % 3;
            Set(field, {gx, gy, 0}, k == 0 ? T::Weed : k == 1 ? T::WateredSoil : T::Soil);
        }
    // One of each building in the middle column, on sand.
    Building(field, {0, 4, 0}, T::Biogen_full, T::Biogen_T1, T::Biogen_T2, T::Biogen_T3);
    Building(field, {0, 1, 0}, T::Freshener_3, T::Freshener_T1, T::Freshener_T2, T::Freshener_T3);
    Building(field, {0, -2, 0}, T::Sprinkler_full, T::Sprinkler_T1, T::Sprinkler_T2, T::Sprinkler_T3);
    Set(field, {1, -4, 0}, T::Sprinkler_target);
    Building(field, {-1, -6, 0}, T::SeedDoubler_full, T::SeedDoubler_T1, T::SeedDoubler_T2, T::SeedDoubler_T3);
    Building(field, {-3, -7, 0}, T::Tractor_Construction, T::Tractor_T1, T::Tractor_T2, T::Tractor_T3);
}

}  // namespace sotka
