#include "field/HexGrid.h"

#include <algorithm>
#include <cstdlib>

namespace sotka {

namespace {
// Offsets (dx, dy) for rows with even and with odd y, by neighbour index.
constexpr int kEven[6][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
constexpr int kOdd[6][2] = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, 0}, {0, 1}};
// Ring side -> direction of travel along it.
constexpr int kSideDirection[6] = {4, 3, 2, 1, 0, 5};
}  // namespace

Vector3Int GetHexNeighbor(Vector3Int c, int index) {
    const auto& d = (c.y & 1) == 1 ? kOdd[index] : kEven[index];
    return {c.x + d[0], c.y + d[1], c.z};
}

std::array<Vector3Int, 6> GetHexCoordinates(Vector3Int center) {
    std::array<Vector3Int, 6> out;
    for (int i = 0; i < 6; ++i) out[static_cast<std::size_t>(i)] = GetHexNeighbor(center, i);
    return out;
}

int HexDistance(Vector3Int a, Vector3Int b) {
    // Through cube coordinates of the odd-row offset layout.
    auto cube = [](Vector3Int c) {
        const int q = c.x - (c.y - (c.y & 1)) / 2;
        return std::array<int, 3>{q, c.y, -q - c.y};
    };
    const auto ca = cube(a), cb = cube(b);
    return std::max({std::abs(ca[0] - cb[0]), std::abs(ca[1] - cb[1]), std::abs(ca[2] - cb[2])});
}

Vector3Int SpiralNext(Vector3Int now, int circle, int step, ILog* log) {
    if (circle == 0) return GetHexNeighbor(now, 0);
    if (step == 6 * circle - 1) return GetHexNeighbor(GetHexNeighbor(now, 5), 0);
    const int side = step / circle;
    if (side < 0 || side > 5) {
        if (log) log->Error("Not meant to be here");
        return {now.x, now.y, now.z + 1};
    }
    return GetHexNeighbor(now, kSideDirection[side]);
}

}  // namespace sotka
