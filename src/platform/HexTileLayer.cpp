/*
 * Maps between hexagon cells and world points, and stores tiles in a sparse map. WorldToCell
 * relies on CellToWorld for its candidate centres, so both directions share one layout. A cell is
 * in the map only while it has a graphic, and colours live and die with that entry.
 */
#include "platform/HexTileLayer.h"

#include <cmath>
#include <limits>

namespace sotka {

// In two's complement -1 & 1 is 1, whereas -1 % 2 would give -1.
static bool OddRow(std::int32_t y) { return (y & 1) == 1; }

float HexGeometry::CellHeight() const { return cellWidth * 2.0f / std::sqrt(3.0f); }
float HexGeometry::RowSpacing() const { return CellHeight() * 0.75f; }

// At width 1 rows are about 0.866 apart, so cell (1, 1) has its centre at (1.5, 0.866).
Vec2 HexGeometry::CellToWorld(Vector3Int c) const {
    return {(static_cast<float>(c.x) + (OddRow(c.y) ? 0.5f : 0.0f)) * cellWidth,
            static_cast<float>(c.y) * RowSpacing()};
}

Vector3Int HexGeometry::WorldToCell(Vec2 w) const {
    // The nearest centre among the candidate rows and columns. On a border
    // the lower row, then the lower column wins, so the answer is stable.
    const double row = std::floor(w.y / RowSpacing());
    Vector3Int best{};
    double bestD = std::numeric_limits<double>::max();
    for (int dy = 0; dy <= 1; ++dy) {
        const auto y = static_cast<std::int32_t>(row) + dy;
        const double shift = OddRow(y) ? 0.5 : 0.0;
        // Taking off the shift makes col the nearest centre at or left of the point: x 0.2 in an
        // odd row of width 1 gives -1, with centres -0.5 and 0.5 to compare.
        const double col = std::floor(w.x / cellWidth - shift);
        for (int dx = 0; dx <= 1; ++dx) {
            const auto x = static_cast<std::int32_t>(col) + dx;
            const Vec2 c = CellToWorld({x, y, 0});
            const double ddx = static_cast<double>(w.x) - c.x;
            const double ddy = static_cast<double>(w.y) - c.y;
            const double d = ddx * ddx + ddy * ddy;
            // The margin keeps the earlier candidate when rounding alone separates two distances.
            if (d < bestD - 1e-12) {
                bestD = d;
                best = {x, y, 0};
            }
        }
    }
    return best;
}

void MemoryHexTileLayer::SetTile(Vector3Int cell, const TileGraphic& graphic) {
    ++version_;
    if (graphic.empty()) {
        cells_.erase(cell);
        return;
    }
    cells_[cell] = CellState{graphic, Color{}};
}

TileGraphic MemoryHexTileLayer::GetTile(Vector3Int cell) const {
    auto it = cells_.find(cell);
    return it == cells_.end() ? TileGraphic{} : it->second.graphic;
}

void MemoryHexTileLayer::SetColor(Vector3Int cell, Color color) {
    auto it = cells_.find(cell);
    // A cell without a graphic ignores the tint, and an equal colour leaves the version alone.
    if (it != cells_.end() && !(it->second.color == color)) {
        it->second.color = color;
        ++version_;
    }
}

Color MemoryHexTileLayer::GetColor(Vector3Int cell) const {
    auto it = cells_.find(cell);
    return it == cells_.end() ? Color{} : it->second.color;
}

}  // namespace sotka
