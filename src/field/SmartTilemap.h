#pragma once
// The farm field: 469 hexagonal cells around a centre, kept in spiral order.
// The field owns its cells (each on a scene object under TilesHolder); a
// rebuilt field releases the old ones.

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "catalogue/Enums.h"
#include "field/DBConverter.h"
#include "field/HexGrid.h"
#include "field/TileStore.h"
#include "platform/HexTileLayer.h"
#include "platform/Scene.h"

namespace sotka {

class SmartTile;
class ToolsAnimTilemap;
class SeedShopScript;

class SmartTilemap final : public Component {
public:
    static inline SmartTilemap* instance = nullptr;
    static constexpr int kRings = 13;     // rings 0..12
    static constexpr int kSandRings = 8;  // rings 0..7 are sand

    IHexTileLayer* MainTilemap = nullptr;
    IHexTileLayer* BuildingTilemap = nullptr;
    ToolsAnimTilemap* toolsAnimTilemap = nullptr;
    SeedShopScript* seedShop = nullptr;
    SceneObject* TilesHolder = nullptr;
    // The cell the actions act on: the one under the pointer, or the
    // keyboard cursor's while the keyboard was used last.
    Vector3Int Playercoord{};
    Vector3Int cursorCoord{};
    bool keyboardCursor = false;
    float animtime = 0.5f;
    TileStore tiles;

    void Awake() override;
    void OnDestroy() override;
    void Update(float) override;

    // Moves the keyboard cursor one cell (dx along the row, dy up a row);
    // a step off the field is refused. The first move starts from the cell
    // the pointer was on, or from the centre.
    bool MoveCursor(int dx, int dy);

    // Lookups need the coordinate in the store; a miss answers null.
    SmartTile* GetTile(Vector3Int center) const { return tiles.Find(center); }
    SmartTile* GetPlayerTile() const { return tiles.Find(Playercoord); }
    std::vector<SmartTile*> GetAllTiles() const;
    std::vector<SmartTile*> GetAllTiles(TileType type) const;
    bool HasTile(std::initializer_list<TileType> types) const;
    bool HasTile(const std::vector<TileType>& types) const;
    // The first cell of that type, or null with the line "trouble".
    SmartTile* GetTileFromAll(TileType type) const;
    std::array<Vector3Int, 6> GetHexCoordinates(Vector3Int center) const { return sotka::GetHexCoordinates(center); }
    // Cells off the field come back null.
    std::array<SmartTile*, 6> GetHexNeighbors(Vector3Int center) const;
    SmartTile* GetRandomNeighbor(Vector3Int center) const;
    std::vector<SmartTile*> GetNeighborsWithType(Vector3Int center, TileType type) const;
    std::vector<SmartTile*> GetNeighborsWithType(Vector3Int center, TileType type1, TileType type2) const;

    // The building a part belongs to: its centre, found from the catalogue
    // record of the cell's type alone (so it works on inactive cells). A
    // cell that is no building part gives "Trouble" and (0, 0, 0).
    Vector3Int GetBuildingCoordinatesByPart(Vector3Int coord) const;
    SmartTile* GetBuildingByPart(Vector3Int coord) const;

    // Buildings stand on their centre c and, but for the one-cell sprinkler
    // target, on its neighbours 5, 0 and 1. Every operation takes the centre;
    // a type outside Biogen..Tractor is refused ("Wrong" from the test) and
    // changes nothing. Inactive cells (a building picked up for a move) do
    // not block a new place.
    bool BuildingCanBePlaced(BuildingType type, Vector3Int c);
    // Switches the cells to the building's construction types, without
    // animation; a seed doubler withdraws the seed shop's ambar offer.
    void PlaceBuilding(BuildingType type, Vector3Int c);
    // The building's cells become sand; its state is lost.
    void RemoveBuilding(BuildingType type, Vector3Int c);
    void DeactiveBuilding(BuildingType type, Vector3Int c);
    void ActiveBuilding(BuildingType type, Vector3Int c);
    // The coordinates a building of `type` covers at centre c, centre first;
    // empty for a type outside Biogen..Tractor.
    static std::vector<Vector3Int> BuildingCellCoords(BuildingType type, Vector3Int c);
    // The building whose tiles these are, or None for a cell of no building.
    static BuildingType BuildingOfTile(TileType type);

    void PlaceTile(Vector3Int coord, TileType type);
    // A new field: sand in rings 0..7, rocks in rings 8..12.
    void GenerateTiles();

    // The field string of the current field, and the field rebuilt from one.
    std::string GetTilesData() const;
    TilesByCoord GetTiles() const;
    void GenerateTilesWithData(std::string_view tilesString);

    // Player actions on the cell under the pointer (taken when the routine
    // starts). The names are compared exactly; another name logs "Error here ".
    bool AvailabilityCheck(const std::string& actionName);
    Routine ClickTile();
    Routine HoeTile();
    Routine WaterTile();
    Routine SeedTile(CropsType crop);
    Routine CollectTile();
    Routine HoeRandomNeighbor(Vector3Int center);

    // The day's end: the event of the day that ended, then growth. Each
    // walks a copy of the store, one cell reaction at a time, and saves.
    Routine EndDayEvent(HappeningType happeningType);
    Routine NewDay();
    Routine Rain();
    Routine Erosion();
    Routine Insects();

    // The spiral walk, three components (see SpiralNext).
    Vector3Int Next(Vector3Int now, int circle, int step) const;

private:
    void ReplaceStore();
    Vec2 lastPointer_{-1e9f, -1e9f};
    SmartTile& MakeCell(Vector3Int position, TileType type);
};

}  // namespace sotka
