#pragma once
// Hex geometry of the field: the six neighbour directions and the spiral
// walk that orders the cells ring by ring.
//
// Neighbour index 0..5 runs clockwise from the upper right. Which cells those
// are depends on the row's parity, because odd rows sit half a cell right.

#include <array>
#include <cstdint>

#include "platform/HexTileLayer.h"
#include "platform/Log.h"

namespace sotka {

Vector3Int GetHexNeighbor(Vector3Int center, int index);
std::array<Vector3Int, 6> GetHexCoordinates(Vector3Int center);

// Distance in cells between two cells.
int HexDistance(Vector3Int a, Vector3Int b);

// The spiral: the centre, then each ring from its upper-right cell running
// counter-clockwise. `circle` is the ring of `now`, `step` its place in the
// ring. An impossible side writes "Not meant to be here" and answers a
// position off the spiral (z + 1).
Vector3Int SpiralNext(Vector3Int now, int circle, int step, ILog* log);

// The ring and step of the next position: a ring ends at its last step
// (the centre is a ring of one).
inline void AdvanceRingStep(int& circle, int& step) {
    if (circle == 0 || step == 6 * circle - 1) {
        ++circle;
        step = 0;
    } else {
        ++step;
    }
}

// Walks the spiral from (0, 0, 0), keeping ring and step.
struct SpiralWalker {
    Vector3Int now{};
    int circle = 0;
    int step = 0;

    void Advance(ILog* log = nullptr) {
        now = SpiralNext(now, circle, step, log);
        AdvanceRingStep(circle, step);
    }
};

}  // namespace sotka
