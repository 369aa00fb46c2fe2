/*
 * Turns a building type and a centre coordinate into changes of field cells. BuildingCellCoords is
 * the one source of which cells a building covers, and the placement test, placing, removing and
 * switching on or off all go through it. PlaceBuilding doesn't repeat the test of
 * BuildingCanBePlaced, so a caller asks that first. No record of placed buildings is kept here:
 * the cells' tile types are the only trace, and BuildingOfTile reads a building back from them.
 */
#include <array>

#include "economy/SeedShopScript.h"
#include "field/SmartTilemap.h"
#include "tiles/SmartTile.h"

namespace sotka {

namespace {

// Guards the index into kFootprints, whose six rows stand for the values 0 to 5. A new placeable
// type needs a new row and a wider range here.
bool IsPlaceableType(BuildingType type) { return ToInt(type) >= 0 && ToInt(type) <= 5; }

// The types a placed building's cells take, centre first, then the parts on
// neighbours 5, 0 and 1. Indexed by the BuildingType value.
struct Footprint {
    std::array<TileType, 4> types;
    // How many entries of types are used. It must not exceed the number of coordinates
    // BuildingCellCoords returns, or PlaceBuilding would read past their end.
    int cells;
};
constexpr Footprint kFootprints[] = {
    {{TileType::Biogen_Construction, TileType::Biogen_T1, TileType::Biogen_T2, TileType::Biogen_T3}, 4},
    {{TileType::Freshener_Construction, TileType::Freshener_T1, TileType::Freshener_T2, TileType::Freshener_T3}, 4},
    {{TileType::Sprinkler_Construction, TileType::Sprinkler_T1, TileType::Sprinkler_T2, TileType::Sprinkler_T3}, 4},
    {{TileType::Sprinkler_target, TileType::None, TileType::None, TileType::None}, 1},
    {{TileType::SeedDoubler_Construction, TileType::SeedDoubler_T1, TileType::SeedDoubler_T2, TileType::SeedDoubler_T3},
     4},
    {{TileType::Tractor_Construction, TileType::Tractor_T1, TileType::Tractor_T2, TileType::Tractor_T3}, 4},
};

}  // namespace

// The order must match Footprint::types, since PlaceBuilding pairs the two lists by index:
// coordinate 1, on neighbour 5, takes types[1]. A type that can't be placed gives an empty list,
// which makes the loops over it do nothing.
std::vector<Vector3Int> SmartTilemap::BuildingCellCoords(BuildingType type, Vector3Int c) {
    if (!IsPlaceableType(type)) return {};
    if (type == BuildingType::Sprinkler_target) return {c};
    return {c, GetHexNeighbor(c, 5), GetHexNeighbor(c, 0), GetHexNeighbor(c, 1)};
}

BuildingType SmartTilemap::BuildingOfTile(TileType type) {
    const int t = ToInt(type);
    // Ranges in TileType order.
    if (t >= ToInt(TileType::Biogen_empty) && t <= ToInt(TileType::Biogen_Construction)) return BuildingType::Biogen;
    if (t >= ToInt(TileType::Freshener_empty) && t <= ToInt(TileType::Freshener_T3)) return BuildingType::Freshener;
    // Tested before the sprinkler range, so the target stays a building of its own wherever its
    // value lies in the enum.
    if (type == TileType::Sprinkler_target) return BuildingType::Sprinkler_target;
    if (t >= ToInt(TileType::Sprinkler_empty) && t <= ToInt(TileType::Sprinkler_T3)) return BuildingType::Sprinkler;
    if (t >= ToInt(TileType::SeedDoubler_empty) && t <= ToInt(TileType::SeedDoubler_T3))
        return BuildingType::SeedDoubler;
    if (t >= ToInt(TileType::Tractor_1) && t <= ToInt(TileType::Tractor_T3)) return BuildingType::Tractor;
    return BuildingType::None;
}

bool SmartTilemap::BuildingCanBePlaced(BuildingType type, Vector3Int c) {
    if (!IsPlaceableType(type)) {
        engine().log().Info("Wrong");
        return false;
    }
    // A centre on the outermost ring has neighbours off the field.
    if (!tiles.Find(c)) return false;
    // This holds for Sprinkler_target too: it covers one cell but still needs all its neighbours
    // on the field.
    for (SmartTile* n : GetHexNeighbors(c))
        if (!n) return false;
    for (const Vector3Int coord : BuildingCellCoords(type, c)) {
        SmartTile* cell = tiles.Find(coord);
        // The cell needs no null test, because the centre and its neighbours were found present
        // above.
        if (cell->IsBuilding() || cell->type == TileType::Rocks) return false;
    }
    return true;
}

void SmartTilemap::PlaceBuilding(BuildingType type, Vector3Int c) {
    if (!IsPlaceableType(type)) return;
    const Footprint& print = kFootprints[ToInt(type)];
    const std::vector<Vector3Int> coords = BuildingCellCoords(type, c);
    for (int i = 0; i < print.cells; ++i)
        if (SmartTile* cell = tiles.Find(coords[static_cast<std::size_t>(i)]))
            cell->SwitchType(print.types[static_cast<std::size_t>(i)], AnimationType::None);
    // A newly placed doubler starts with Weed as its crop, whatever the shop held before.
    if (type == BuildingType::SeedDoubler && seedShop) seedShop->SetAmbarCrop(CropsType::Weed);
}

// The coordinate has to be the building's centre. Given one of the outer parts, the cells would be
// counted from there and neighbours of the building would turn to sand.
void SmartTilemap::RemoveBuilding(BuildingType type, Vector3Int c) {
    for (const Vector3Int coord : BuildingCellCoords(type, c))
        if (SmartTile* cell = tiles.Find(coord)) cell->SwitchType(TileType::Sand, AnimationType::None);
}

void SmartTilemap::DeactiveBuilding(BuildingType type, Vector3Int c) {
    for (const Vector3Int coord : BuildingCellCoords(type, c))
        if (SmartTile* cell = tiles.Find(coord)) cell->BecomeInactive();
}

void SmartTilemap::ActiveBuilding(BuildingType type, Vector3Int c) {
    for (const Vector3Int coord : BuildingCellCoords(type, c))
        if (SmartTile* cell = tiles.Find(coord)) cell->BecomeActive();
}

}  // namespace sotka
