/*
 * Builds the field's cells along the spiral, searches them, and keeps track of the cell the player
 * points at. Both builders empty the store first, then let MakeCell create each cell, draw it and
 * store it. Saving and loading rely on the same walk from the centre: the field string holds types
 * but no coordinates, so a code's place in the string decides its cell. Searches go through the
 * store, while the layer only receives graphics and turns the pointer's position into a cell.
 */
#include "field/SmartTilemap.h"

#include <algorithm>

#include "catalogue/TilesTable.h"
#include "field/ToolsAnimTilemap.h"
#include "tiles/SmartTile.h"

namespace sotka {

void SmartTilemap::Awake() { RegisterOrDestroy(this); }

void SmartTilemap::OnDestroy() { Unregister(this); }

void SmartTilemap::Update(float) {
    if (!MainTilemap) return;
    const InputState& input = engine().input();
    // Whichever was used last decides: a moved pointer takes the cell back
    // from the keyboard cursor.
    const Vec2 pointer = input.PointerPosition();
    // lastPointer_ starts far outside any screen, so the first update counts as a move and takes
    // the pointer's cell.
    if (!(pointer == lastPointer_)) {
        lastPointer_ = pointer;
        keyboardCursor = false;
    }
    static constexpr struct {
        Key key;
        int dx, dy;
    } kArrows[] = {{Key::Left, -1, 0}, {Key::Right, 1, 0}, {Key::Up, 0, 1}, {Key::Down, 0, -1}};
    // Runs after the pointer check, so an arrow pressed in the same frame as a pointer move wins.
    // Playercoord still holds the previous update's cell here, which is where MoveCursor starts.
    for (const auto& a : kArrows)
        if (input.GetKeyDown(a.key)) MoveCursor(a.dx, a.dy);
    if (keyboardCursor)
        Playercoord = cursorCoord;
    else
        Playercoord = MainTilemap->WorldToCell(engine().mainCamera.ScreenToWorld(pointer));
}

bool SmartTilemap::MoveCursor(int dx, int dy) {
    if (!keyboardCursor) {
        cursorCoord = tiles.Find(Playercoord) ? Playercoord : Vector3Int{};
        keyboardCursor = true;
    }
    // One row up or down in the offset grid is the upper-right neighbour on
    // an even row and the upper-left one on an odd row, so repeated presses
    // zigzag along a straight column.
    const Vector3Int next{cursorCoord.x + dx, cursorCoord.y + dy, cursorCoord.z};
    // A refused step still leaves the keyboard in charge, with the cursor on its starting cell.
    if (!tiles.Find(next)) return false;
    cursorCoord = next;
    Playercoord = next;
    return true;
}

std::vector<SmartTile*> SmartTilemap::GetAllTiles() const {
    std::vector<SmartTile*> out;
    out.reserve(tiles.size());
    for (const auto& e : tiles) out.push_back(e.tile);
    return out;
}

std::vector<SmartTile*> SmartTilemap::GetAllTiles(TileType type) const {
    std::vector<SmartTile*> out;
    for (const auto& e : tiles)
        if (e.tile->type == type) out.push_back(e.tile);
    return out;
}

bool SmartTilemap::HasTile(std::initializer_list<TileType> types) const {
    return HasTile(std::vector<TileType>(types));
}

bool SmartTilemap::HasTile(const std::vector<TileType>& types) const {
    return std::any_of(tiles.begin(), tiles.end(), [&](const TileStore::Entry& e) {
        return std::find(types.begin(), types.end(), e.tile->type) != types.end();
    });
}

SmartTile* SmartTilemap::GetTileFromAll(TileType type) const {
    for (const auto& e : tiles)
        if (e.tile->type == type) return e.tile;
    engine().log().Info("trouble");
    return nullptr;
}

std::array<SmartTile*, 6> SmartTilemap::GetHexNeighbors(Vector3Int center) const {
    // The array position is the neighbour index, so gaps at the field's edge stay as nulls instead
    // of being closed up.
    std::array<SmartTile*, 6> out{};
    for (int i = 0; i < 6; ++i) out[static_cast<std::size_t>(i)] = tiles.Find(GetHexNeighbor(center, i));
    return out;
}

SmartTile* SmartTilemap::GetRandomNeighbor(Vector3Int center) const {
    // A neighbour off the field can be drawn too, so the answer may be null at the edge.
    return GetHexNeighbors(center)[static_cast<std::size_t>(engine().random().RangeInt(0, 6))];
}

std::vector<SmartTile*> SmartTilemap::GetNeighborsWithType(Vector3Int center, TileType type) const {
    std::vector<SmartTile*> out;
    for (SmartTile* t : GetHexNeighbors(center))
        if (t && t->type == type) out.push_back(t);
    return out;
}

std::vector<SmartTile*> SmartTilemap::GetNeighborsWithType(Vector3Int center, TileType type1, TileType type2) const {
    std::vector<SmartTile*> out;
    for (SmartTile* t : GetHexNeighbors(center))
        if (t && (t->type == type1 || t->type == type2)) out.push_back(t);
    return out;
}

Vector3Int SmartTilemap::GetBuildingCoordinatesByPart(Vector3Int coord) const {
    const SmartTile* cell = tiles.Find(coord);
    const TileData row = TilesTable::TileByType(cell ? cell->type : TileType::None);
    // The range check on TIndex also guards the array access below.
    if (cell && row.IsBuilding && row.TIndex >= 0 && row.TIndex <= 3) {
        // The centre lies opposite the direction in which the part was placed.
        static constexpr int kTowardCentre[4] = {-1, 2, 3, 4};
        // Parts 1, 2 and 3 stand on the centre's neighbours 5, 0 and 1, and the opposite index is
        // three further round: 2, 3 and 4. For centre (0, 0), part 1 is at (-1, 1); neighbour 2 of
        // that odd row adds (1, -1) and returns to (0, 0).
        return row.TIndex == 0 ? coord : GetHexNeighbor(coord, kTowardCentre[row.TIndex]);
    }
    engine().log().Info("Trouble");
    return {0, 0, 0};
}

SmartTile* SmartTilemap::GetBuildingByPart(Vector3Int coord) const {
    return tiles.Find(GetBuildingCoordinatesByPart(coord));
}

void SmartTilemap::PlaceTile(Vector3Int coord, TileType type) {
    if (!MainTilemap) return;
    const TileData* row = TilesTable::FindTile(type);
    if (!row) TilesTable::TileByType(type);  // the catalogue's miss line
    // A type without a catalogue record gets an empty graphic, so no earlier picture stays on the
    // cell.
    MainTilemap->SetTile(coord, row ? row->tileGraphic : TileGraphic{});
}

void SmartTilemap::ReplaceStore() {
    // The cells' objects are reached through the store, so they must be handed over before it is
    // cleared.
    for (const auto& e : tiles) engine().DestroySoon(e.tile->gameObject());
    tiles.clear();
}

SmartTile& SmartTilemap::MakeCell(Vector3Int position, TileType type) {
    // Without a TilesHolder the cells become children of the field's own object.
    SceneObject& holder = TilesHolder ? *TilesHolder : gameObject();
    SmartTile& cell = holder.CreateChild("Tile").AddComponent<SmartTile>();
    cell.Init(this, type, position);
    PlaceTile(position, type);
    tiles.Add(position, &cell);
    return cell;
}

void SmartTilemap::GenerateTiles() {
    ReplaceStore();
    // Rings 0..12 give 1 + 6 * (1 + ... + 12) = 469 cells, of which the inner 1 + 6 * 28 = 169 are
    // sand.
    for (SpiralWalker walk; walk.circle < kRings; walk.Advance(&engine().log()))
        MakeCell(walk.now, walk.circle < kSandRings ? TileType::Sand : TileType::Rocks);
}

Vector3Int SmartTilemap::Next(Vector3Int now, int circle, int step) const {
    return SpiralNext(now, circle, step, &engine().log());
}

TilesByCoord SmartTilemap::GetTiles() const {
    TilesByCoord out;
    out.reserve(tiles.size());
    for (const auto& e : tiles) out.emplace_back(Vector2Int{e.coord.x, e.coord.y}, e.tile);
    return out;
}

// The codec writes as many codes as there are cells, walking from the centre, so the cells must
// fill the spiral without gaps for all to be written.
std::string SmartTilemap::GetTilesData() const { return DBConverter::FieldToString(GetTiles(), &engine().log()); }

void SmartTilemap::GenerateTilesWithData(std::string_view tilesString) {
    // The string's length sets the number of cells, so a shorter field would otherwise leave old
    // graphics around it.
    if (MainTilemap) MainTilemap->ClearAllTiles();
    ReplaceStore();
    const std::vector<std::int32_t> chars = DBConverter::CodePoints(tilesString);
    if (chars.size() % 2 == 1)
        engine().log().Warning("The field string has an odd length (" + std::to_string(chars.size()) +
                               " characters); its last character is ignored");
    SpiralWalker walk;
    // Testing i + 1 skips an unpaired last character and copes with an empty string, which leaves
    // an empty field.
    for (std::size_t i = 0; i + 1 < chars.size(); i += 2) {
        // "BC" is 66 and 67, so (66 - 65) * 52 + (67 - 65) = 54. The number is cast to a type
        // unchecked, and even the missing-cell code makes a cell.
        MakeCell(walk.now, static_cast<TileType>(DBConverter::CodeToInt(chars[i], chars[i + 1])));
        walk.Advance(&engine().log());
    }
}

}  // namespace sotka
